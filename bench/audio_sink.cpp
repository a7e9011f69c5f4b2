// How much of the input thread's time the sink takes: one minute of 48 kHz stereo in 1024-frame
// buffers, converted to 16 kHz mono, against the same buffers only copied into chunks.
#include "dictation/AudioSink.h"

#include <chrono>
#include <cmath>
#include <cstdio>

using namespace murvel;

namespace {

constexpr double inputRate = 48000;
constexpr std::uint32_t channels = 2;
constexpr std::uint32_t bufferFrames = 1024;
constexpr int seconds = 60;

std::vector<float> tone()
{
    std::vector<float> samples(std::size_t(inputRate) * seconds * channels);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(double(i / channels) * 0.05));
    return samples;
}

template <typename PerBuffer>
double secondsFor(const std::vector<float>& samples, PerBuffer perBuffer)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t first = 0; first + bufferFrames <= samples.size() / channels; first += bufferFrames)
        perBuffer(AudioInputBuffer{samples.data() + first * channels, bufferFrames, {inputRate, channels}});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    const auto samples = tone();

    SampleStream copied;
    const double copyTime = secondsFor(samples, [&](const AudioInputBuffer& buffer) {
        copied.send(SampleChunk(buffer.samples, buffer.samples + buffer.frameLength * channels));
    });

    auto stream = std::make_shared<SampleStream>();
    AudioSink sink({inputRate, channels}, stream);
    const double convertTime = secondsFor(samples, [&](const AudioInputBuffer& buffer) { sink.receive(buffer); });
    sink.close();

    std::printf("audio sink: %d s of 48 kHz stereo converted in %.3f s (%.4f of real time); "
                "copying the same buffers took %.3f s; conversion / copy = %.1f\n",
                seconds, convertTime, convertTime / seconds, copyTime, convertTime / copyTime);
}
