#include "common/MurvelError.h"
#include "dictation/AudioSink.h"
#include "support/EventLoop.h"
#include "support/StreamCollector.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace murvel::test {
namespace {

// Interleaved frames of a sine, the same on every channel unless `opposite` flips the second.
std::vector<float> sine(double hertz, double sampleRate, std::size_t frames, std::uint32_t channels,
                        bool opposite = false)
{
    std::vector<float> samples;
    samples.reserve(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const float value = float(0.8 * std::sin(2 * std::numbers::pi * hertz * double(i) / sampleRate));
        for (std::uint32_t c = 0; c < channels; ++c)
            samples.push_back(c == 1 && opposite ? -value : value);
    }
    return samples;
}

void feed(AudioSink& sink, const std::vector<float>& samples, AudioFormat format, std::uint32_t bufferFrames)
{
    const std::size_t frames = samples.size() / format.channelCount;
    for (std::size_t first = 0; first < frames; first += bufferFrames) {
        const auto count = std::uint32_t(std::min<std::size_t>(bufferFrames, frames - first));
        sink.receive({samples.data() + first * format.channelCount, count, format});
    }
}

int zeroCrossings(const std::vector<float>& samples)
{
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings;
}

TEST(AudioSink, OutputCapacityLeavesRoomForOneConvertedBuffer)
{
    struct Case {
        std::uint32_t frames;
        double rate;
        std::uint32_t capacity;
    };
    for (const Case& c : {Case{1024, 48000, 406}, Case{1024, 44100, 436}, Case{1024, 16000, 1088},
                          Case{1024, 8000, 2112}, Case{0, 48000, 64}}) {
        EXPECT_EQ(AudioSink::outputCapacity(c.frames, c.rate), c.capacity) << c.frames << " at " << c.rate;
    }
}

TEST(AudioSink, ConvertsTheWholeRecordingTo16kHzInBoundedChunks)
{
    struct Case {
        double rate;
        std::uint32_t channels;
        std::uint32_t bufferFrames;
    };
    for (const Case& c : {Case{48000, 2, 1024}, Case{44100, 1, 1024}, Case{96000, 4, 1024}, Case{16000, 1, 1024},
                          Case{8000, 1, 333}, Case{22050, 2, 4096}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.bufferFrames);
        auto stream = std::make_shared<SampleStream>();
        StreamCollector collector(stream);
        const AudioFormat format{c.rate, c.channels};
        AudioSink sink(format, stream);
        const auto frames = std::size_t(c.rate * 3); // three seconds of a 1 kHz tone
        feed(sink, sine(1000, c.rate, frames, c.channels), format, c.bufferFrames);
        sink.close();
        stream->close();
        settle();

        ASSERT_TRUE(collector.ended());
        const std::uint32_t capacity = AudioSink::outputCapacity(c.bufferFrames, c.rate);
        for (const auto& chunk : collector.chunks()) {
            EXPECT_FALSE(chunk.empty());
            EXPECT_LE(chunk.size(), capacity);
        }
        const auto output = collector.samples();
        EXPECT_NEAR(double(output.size()), 3 * 16000.0, 2);
        EXPECT_NEAR(zeroCrossings(output), 6000, 10); // still 1 kHz after resampling
        const float peak = std::abs(*std::max_element(output.begin(), output.end(),
                                                      [](float a, float b) { return std::abs(a) < std::abs(b); }));
        EXPECT_NEAR(peak, 0.8, 0.05);
    }
}

TEST(AudioSink, DownMixesEveryChannelIntoOne)
{
    const AudioFormat mono{48000, 1};
    const AudioFormat stereo{48000, 2};
    auto convert = [](const std::vector<float>& samples, AudioFormat format) {
        auto stream = std::make_shared<SampleStream>();
        StreamCollector collector(stream);
        AudioSink sink(format, stream);
        feed(sink, samples, format, 1024);
        sink.close();
        stream->close();
        settle();
        return collector.samples();
    };
    const auto reference = convert(sine(440, 48000, 48000, 1), mono);
    const auto same = convert(sine(440, 48000, 48000, 2), stereo);
    const auto opposite = convert(sine(440, 48000, 48000, 2, true), stereo);

    ASSERT_EQ(same.size(), reference.size());
    for (std::size_t i = 0; i < same.size(); ++i)
        ASSERT_NEAR(same[i], reference[i], 1e-6) << "sample " << i;
    ASSERT_EQ(opposite.size(), reference.size());
    EXPECT_TRUE(std::all_of(opposite.begin(), opposite.end(), [](float s) { return std::abs(s) < 1e-6; }));
}

TEST(AudioSink, RefusesFormatsItCannotConvert)
{
    for (const AudioFormat& format : {AudioFormat{0, 1}, AudioFormat{48000, 0}, AudioFormat{-44100, 2},
                                      AudioFormat{std::nan(""), 1}, AudioFormat{1e7, 1}}) {
        SCOPED_TRACE(testing::Message() << format.sampleRate << " Hz, " << format.channelCount << " ch");
        try {
            AudioSink sink(format, std::make_shared<SampleStream>());
            ADD_FAILURE() << "accepted";
        } catch (const MurvelError& error) {
            EXPECT_EQ(error.errorDescription(), "Couldn’t use this microphone. Check your sound input device.");
        }
    }
}

TEST(AudioSink, AfterCloseIgnoresBuffersAndFurtherCloses)
{
    auto stream = std::make_shared<SampleStream>();
    StreamCollector collector(stream);
    const AudioFormat format{48000, 1};
    AudioSink sink(format, stream);
    feed(sink, sine(1000, 48000, 4800, 1), format, 1024);
    sink.close();
    settle();
    const std::size_t drained = collector.samples().size();

    feed(sink, sine(1000, 48000, 4800, 1), format, 1024);
    sink.close();
    settle();

    EXPECT_EQ(collector.samples().size(), drained);
    EXPECT_NEAR(double(drained), 1600, 2);
    EXPECT_FALSE(collector.ended()); // ending the stream is the capture's call
}

TEST(AudioSink, AnEmptyBufferYieldsNoChunkAndTheRecordingGoesOn)
{
    auto stream = std::make_shared<SampleStream>();
    StreamCollector collector(stream);
    const AudioFormat format{48000, 2};
    AudioSink sink(format, stream);
    sink.receive({nullptr, 0, format});
    settle();
    EXPECT_TRUE(collector.chunks().empty());

    feed(sink, sine(1000, 48000, 48000, 2), format, 1024);
    sink.close();
    settle();
    EXPECT_NEAR(double(collector.samples().size()), 16000, 2);
}

} // namespace
} // namespace murvel::test
