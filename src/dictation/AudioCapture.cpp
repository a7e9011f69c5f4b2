#include "dictation/AudioCapture.h"

#include <QPointer>

namespace murvel {

AudioCapture::AudioCapture(AudioInputEngine::Factory makeEngine, QObject* parent)
    : QObject(parent), m_makeEngine(std::move(makeEngine))
{
}

std::shared_ptr<SampleStream> AudioCapture::start()
{
    stop();
    auto stream = std::make_shared<SampleStream>();
    m_continuation = stream;
    m_restarts = 0;
    try {
        startEngine();
    } catch (...) {
        stop();
        throw;
    }
    return stream;
}

void AudioCapture::stop()
{
    teardown(); // the drained samples reach the stream before it ends
    if (m_continuation)
        m_continuation->close();
    m_continuation.reset();
}

void AudioCapture::startEngine()
{
    if (!m_continuation)
        return;
    auto engine = m_makeEngine();
    const AudioFormat format = engine->inputFormat();
    auto sink = std::make_shared<AudioSink>(format, m_continuation);
    engine->installTap(tapBufferFrames, [sink](const AudioInputBuffer& buffer) { sink->receive(buffer); });
    // Kept before starting, so that a failed start is cleaned up by the caller's stop.
    m_engine = std::move(engine);
    m_sink = std::move(sink);
    const std::uint64_t generation = ++m_engineGeneration;
    m_engine->start();
    m_engine->setConfigurationChangeHandler([capture = QPointer(this), generation] {
        if (capture && capture->m_engine && capture->m_engineGeneration == generation)
            capture->configurationChanged();
    });
}

void AudioCapture::teardown()
{
    if (m_engine) {
        m_engine->setConfigurationChangeHandler({});
        m_engine->removeTap();
        m_engine->stop();
        m_engine.reset();
    }
    if (m_sink) {
        m_sink->close();
        m_sink.reset();
    }
}

void AudioCapture::configurationChanged()
{
    if (!m_continuation)
        return;
    teardown();
    ++m_restarts;
    if (m_restarts <= maxRestarts) {
        try {
            startEngine();
            return;
        } catch (...) {
            // the restart's own error is not reported: the interruption says enough
        }
    }
    stop();
    if (onInterruption)
        onInterruption();
}

} // namespace murvel
