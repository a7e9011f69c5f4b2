#include "dictation/AudioSink.h"

#include "common/MurvelError.h"

#include <cassert>
#include <cmath>
#include <limits>
#include <new>
#include <samplerate.h>

namespace murvel {

namespace {

constexpr std::uint32_t drainFrames = 1024;

} // namespace

AudioSink::AudioSink(AudioFormat inputFormat, std::shared_ptr<SampleStream> continuation)
    : m_continuation(std::move(continuation))
{
    if (!(inputFormat.sampleRate > 0) || !std::isfinite(inputFormat.sampleRate) || inputFormat.channelCount == 0)
        throw unusableMicrophoneError();
    m_ratio = outputSampleRate / inputFormat.sampleRate;
    if (!src_is_valid_ratio(m_ratio))
        throw unusableMicrophoneError();
    int error = 0;
    m_converter = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
    if (!m_converter)
        throw unusableMicrophoneError();
}

AudioSink::~AudioSink()
{
    src_delete(m_converter);
}

std::uint32_t AudioSink::outputCapacity(std::uint32_t frameLength, double sampleRate)
{
    const double frames = std::ceil(double(frameLength) * outputSampleRate / sampleRate) + 64;
    assert(std::isfinite(frames) && frames <= double(std::numeric_limits<std::uint32_t>::max()));
    return std::uint32_t(frames);
}

void AudioSink::receive(const AudioInputBuffer& buffer)
{
    std::lock_guard lock(m_lock);
    if (m_closed)
        return;
    SampleChunk output;
    try {
        downMix(buffer);
        output.resize(outputCapacity(buffer.frameLength, buffer.format.sampleRate));
    } catch (const std::bad_alloc&) {
        return; // this one buffer is lost, the recording goes on
    }
    // The converter keeps its filter history between calls, so consecutive buffers join seamlessly.
    SRC_DATA data{};
    data.data_in = m_mono.data();
    data.input_frames = long(m_mono.size());
    data.data_out = output.data();
    data.output_frames = long(output.size());
    data.src_ratio = m_ratio;
    data.end_of_input = 0;
    if (src_process(m_converter, &data) != 0) {
        m_closed = true;
        m_continuation->close();
        return;
    }
    output.resize(std::size_t(data.output_frames_gen));
    deliver(std::move(output));
}

void AudioSink::close()
{
    std::lock_guard lock(m_lock);
    if (m_closed)
        return;
    m_closed = true;
    std::vector<float> step;
    try {
        step.resize(drainFrames);
    } catch (const std::bad_alloc&) {
        return;
    }
    // The converter only flushes when given an input pointer, even with no frames behind it.
    const float noInput = 0;
    for (;;) {
        SRC_DATA data{};
        data.data_in = &noInput;
        data.data_out = step.data();
        data.output_frames = long(step.size());
        data.src_ratio = m_ratio;
        data.end_of_input = 1;
        if (src_process(m_converter, &data) != 0 || data.output_frames_gen == 0)
            return;
        deliver(SampleChunk(step.begin(), step.begin() + data.output_frames_gen));
    }
}

void AudioSink::downMix(const AudioInputBuffer& buffer)
{
    const std::uint32_t channels = buffer.format.channelCount;
    m_mono.resize(buffer.frameLength);
    const float* frame = buffer.samples;
    for (std::uint32_t i = 0; i < buffer.frameLength; ++i, frame += channels) {
        float sum = 0;
        for (std::uint32_t c = 0; c < channels; ++c)
            sum += frame[c];
        m_mono[i] = sum / float(channels);
    }
}

void AudioSink::deliver(SampleChunk&& converted)
{
    if (converted.empty())
        return;
    m_continuation->send(std::move(converted));
}

} // namespace murvel
