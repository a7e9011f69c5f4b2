#include "dictation/DictationPipeline.h"

#include "common/Cancelled.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace murvel {

DictationPipeline::DictationPipeline(UtteranceTranscriber& transcriber) : m_transcriber(transcriber) {}

QCoro::Task<QString> DictationPipeline::run(Channel<std::vector<float>>& audio, std::stop_token stop)
{
    std::stop_source children;
    std::stop_callback cancelChildren(stop, [&children] { children.request_stop(); });
    std::exception_ptr firstError;
    auto audioTask = supervise(consumeAudio(audio, children.get_token()), children, firstError);
    auto decodeTask = supervise(decodeLoop(children.get_token()), children, firstError);
    co_await audioTask;
    co_await decodeTask;
    m_updates.close();
    if (firstError)
        std::rethrow_exception(firstError);
    co_return joinSegments(m_texts);
}

// The first child to fail stops the other and decides how the run ends.
QCoro::Task<> DictationPipeline::supervise(QCoro::Task<> child, std::stop_source& group,
                                           std::exception_ptr& firstError)
{
    try {
        co_await child;
    } catch (...) {
        if (!firstError)
            firstError = std::current_exception();
        group.request_stop();
    }
}

QCoro::Task<> DictationPipeline::consumeAudio(Channel<std::vector<float>>& audio, std::stop_token stop)
{
    try {
        while (auto chunk = co_await audio.receive(stop))
            acceptChunk(*chunk);
    } catch (const Cancelled&) {
        // Being stopped ends the audio like the end of the stream.
    }
    endAudio();
}

void DictationPipeline::acceptChunk(const std::vector<float>& chunk)
{
    auto [segments, level] = m_segmenter.append(chunk);
    m_totalSamples += chunk.size();
    for (auto& segment : segments)
        finishSegment(std::move(segment));
    requestPreview();
    m_state.level = level;
    m_state.elapsed = double(m_totalSamples) / double(sampleRate);
    m_state.heardSpeech = m_segmenter.heardSpeech;
    m_updates.send(m_state);
}

void DictationPipeline::endAudio()
{
    if (auto last = m_segmenter.finish())
        finishSegment(std::move(*last));
    m_audioEnded = true;
    m_preview.reset();
    m_wake.close();
}

void DictationPipeline::finishSegment(std::vector<float> samples)
{
    const int index = m_segmentIndex++;
    m_requestedPreviewCount = 0;
    if (m_preview && m_preview->index == index)
        m_preview.reset();
    const AudioKey key{index, samples.size()};
    if (m_lastPreview == key) {
        m_finalized.insert(index);
        return;
    }
    if (m_decodingPreview == key) {
        m_awaitingPreview.insert(index);
        return;
    }
    m_finals.push_back({index, std::move(samples)});
    m_wake.signal();
}

void DictationPipeline::requestPreview()
{
    const auto& segmenter = m_segmenter;
    const std::size_t n = segmenter.segment.empty() ? 0 : segmenter.segment.size() + std::min(segmenter.gap.size(), previewTail);
    if (segmenter.speechFrames < minimumPreviewSpeechFrames || n < minimumPreviewLength || n == m_requestedPreviewCount)
        return;
    if (segmenter.speaking && n < m_requestedPreviewCount + previewStepWhileSpeaking)
        return;
    m_requestedPreviewCount = n;
    m_preview = Utterance{m_segmentIndex, segmenter.segmentAudio()};
    m_wake.signal();
}

QCoro::Task<> DictationPipeline::decodeLoop(std::stop_token stop)
{
    while (co_await m_wake.wait(stop))
        co_await drainWork(stop);
    co_await drainWork(stop);
}

QCoro::Task<> DictationPipeline::drainWork(std::stop_token stop)
{
    for (;;) {
        throwIfCancelled(stop);
        if (!m_finals.empty()) {
            Utterance final = std::move(m_finals.front());
            m_finals.pop_front();
            QString text = co_await m_transcriber.transcribe(std::move(final.samples), 0, true, stop);
            m_finalized.insert(final.index);
            storeText(std::move(text), final.index);
            continue;
        }
        if (!m_preview || m_audioEnded)
            co_return;

        Utterance preview = std::move(*m_preview);
        m_preview.reset();
        const AudioKey key{preview.index, preview.samples.size()};
        m_decodingPreview = key;
        QString text;
        try {
            text = co_await m_transcriber.transcribe(std::move(preview.samples), 0, true, stop);
        } catch (...) {
            m_decodingPreview.reset();
            throw;
        }
        if (!m_finalized.contains(key.index)) {
            if (m_awaitingPreview.erase(key.index) > 0)
                m_finalized.insert(key.index);
            m_lastPreview = key;
            storeText(std::move(text), key.index);
        }
        m_decodingPreview.reset();
    }
}

void DictationPipeline::storeText(QString text, int index)
{
    if (m_texts.size() <= std::size_t(index))
        m_texts.resize(std::size_t(index) + 1);
    m_texts[std::size_t(index)] = std::move(text);
    m_state.text = joinSegments(m_texts);
    m_updates.send(m_state);
}

namespace {

bool isAscii(QStringView character)
{
    return std::all_of(character.begin(), character.end(), [](QChar unit) { return unit.unicode() < 0x80; });
}

QStringView firstCharacter(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    return QStringView(text).left(finder.toNextBoundary());
}

QStringView lastCharacter(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    return QStringView(text).mid(finder.toPreviousBoundary());
}

} // namespace

QString joinSegments(const std::vector<QString>& texts)
{
    QString joined;
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        if (!joined.isEmpty() && isAscii(lastCharacter(joined)) && isAscii(firstCharacter(text)))
            joined += QLatin1Char(' ');
        joined += text;
    }
    return joined;
}

} // namespace murvel
