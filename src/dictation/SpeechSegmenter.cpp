#include "dictation/SpeechSegmenter.h"

#include <algorithm>
#include <cmath>

namespace murvel {

namespace {

constexpr float energyFloor = 1e-10f;
constexpr float silenceDb = -100.0f; // the energy floor itself, in dB
constexpr float meterFloorDb = -55.0f;
constexpr float meterSpanDb = 40.0f;
constexpr float thresholdMarginDb = 12.0f;
constexpr float thresholdMinDb = -50.0f;
constexpr float thresholdMaxDb = -35.0f;
constexpr float thresholdWithoutHistoryDb = -48.0f;
constexpr float hysteresisDb = 4.0f;
constexpr float historyAdmissionDb = -85.0f;
constexpr std::size_t historySize = 150;
constexpr int onsetActivity = 4;
constexpr int hangoverFrames = 15;
constexpr int pauseCloseFrames = 60;
constexpr int longSegmentPauseCloseFrames = 25;
constexpr std::size_t longSegmentSamples = 160'000;
constexpr std::size_t cutWhileSpeakingSamples = 384'000;
constexpr std::size_t cutAtSpeechEndSamples = 256'000;
constexpr std::size_t leadInSamples = 4'800;
constexpr std::size_t keptPauseLimit = 8'000;

float frameDb(std::span<const float> frame)
{
    float sum = 0;
    for (float sample : frame)
        sum += sample * sample;
    const float db = 10.0f * std::log10(sum / float(frame.size()) + energyFloor);
    // NaN or infinite samples must not pass for speech or pin the meter.
    return std::isfinite(db) ? db : silenceDb;
}

float displayLevel(float db)
{
    return std::clamp((db - meterFloorDb) / meterSpanDb, 0.0f, 1.0f);
}

void keepLast(std::vector<float>& samples, std::size_t count)
{
    if (samples.size() > count)
        samples.erase(samples.begin(), samples.end() - std::ptrdiff_t(count));
}

void appendTo(std::vector<float>& target, std::span<const float> samples)
{
    target.insert(target.end(), samples.begin(), samples.end());
}

} // namespace

SpeechSegmenter::AppendResult SpeechSegmenter::append(std::span<const float> samples)
{
    appendTo(carry, samples);
    AppendResult result;
    std::size_t offset = 0;
    for (; offset + frameLength <= carry.size(); offset += frameLength) {
        const std::span<const float> frame(carry.data() + offset, frameLength);
        const float db = frameDb(frame);
        result.level = std::max(result.level, displayLevel(db));
        process(frame, db, result.segments);
    }
    carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(offset));
    return result;
}

std::optional<std::vector<float>> SpeechSegmenter::finish()
{
    std::optional<std::vector<float>> last;
    if (speechFrames >= minimumSpeechFrames)
        last = segmentAudio();
    *this = SpeechSegmenter();
    return last;
}

std::vector<float> SpeechSegmenter::segmentAudio() const
{
    if (segment.empty())
        return {};
    std::vector<float> audio;
    const std::size_t tail = std::min<std::size_t>(tailSamples, gap.size());
    audio.reserve(segment.size() + tail);
    appendTo(audio, segment);
    audio.insert(audio.end(), gap.begin(), gap.begin() + std::ptrdiff_t(tail));
    return audio;
}

float SpeechSegmenter::threshold()
{
    if (recentLevels.empty())
        return thresholdWithoutHistoryDb;
    // Only the order statistic at count / 10 matters, which a partial sort finds as well.
    m_sortScratch.assign(recentLevels.begin(), recentLevels.end());
    const auto quiet = m_sortScratch.begin() + std::ptrdiff_t(m_sortScratch.size() / 10);
    std::nth_element(m_sortScratch.begin(), quiet, m_sortScratch.end());
    return std::clamp(*quiet + thresholdMarginDb, thresholdMinDb, thresholdMaxDb);
}

void SpeechSegmenter::recordLevel(float db)
{
    if (db <= historyAdmissionDb)
        return;
    if (recentLevels.size() < historySize) {
        recentLevels.push_back(db);
        return;
    }
    recentLevels[std::size_t(recentIndex)] = db;
    recentIndex = int((std::size_t(recentIndex) + 1) % historySize);
}

void SpeechSegmenter::process(std::span<const float> frame, float db, std::vector<std::vector<float>>& output)
{
    const float limit = threshold();
    const bool isSpeech = speaking ? db > limit - hysteresisDb : db > limit;
    recordLevel(db);
    if (speaking)
        processWhileSpeaking(frame, isSpeech, output);
    else
        processWhileQuiet(frame, isSpeech, output);
}

void SpeechSegmenter::processWhileSpeaking(std::span<const float> frame, bool isSpeech,
                                           std::vector<std::vector<float>>& output)
{
    if (isSpeech) {
        appendTo(segment, gap);
        gap.clear();
        gapFrames = 0;
        appendTo(segment, frame);
        ++speechFrames;
        if (segment.size() >= cutWhileSpeakingSamples)
            closeSegment(output);
        return;
    }
    appendTo(gap, frame);
    ++gapFrames;
    if (gapFrames < hangoverFrames)
        return;
    speaking = false;
    activity = 0;
    if (segment.size() >= cutAtSpeechEndSamples)
        closeSegment(output);
}

void SpeechSegmenter::processWhileQuiet(std::span<const float> frame, bool isSpeech,
                                        std::vector<std::vector<float>>& output)
{
    appendTo(gap, frame);
    ++gapFrames;
    trimQuietGap();
    activity = std::max(0, activity + (isSpeech ? 1 : -1));
    if (activity >= onsetActivity) {
        speaking = true;
        heardSpeech = true;
        activity = 0;
        speechFrames += onsetActivity;
        appendTo(segment, gap);
        gap.clear();
        gapFrames = 0;
        return;
    }
    const bool pauseEnds = gapFrames >= pauseCloseFrames
        || (segment.size() >= longSegmentSamples && gapFrames >= longSegmentPauseCloseFrames);
    if (!segment.empty() && pauseEnds)
        closeSegment(output);
}

// Before an utterance the gap is its lead-in; inside one, a long pause keeps only its two ends.
void SpeechSegmenter::trimQuietGap()
{
    if (segment.empty()) {
        keepLast(gap, leadInSamples);
    } else if (gap.size() > keptPauseLimit) {
        gap.erase(gap.begin() + tailSamples, gap.end() - std::ptrdiff_t(leadInSamples));
    }
}

void SpeechSegmenter::closeSegment(std::vector<std::vector<float>>& output)
{
    if (speechFrames >= minimumSpeechFrames)
        output.push_back(segmentAudio());
    segment.clear();
    speechFrames = 0;
    if (!speaking)
        keepLast(gap, leadInSamples);
}

} // namespace murvel
