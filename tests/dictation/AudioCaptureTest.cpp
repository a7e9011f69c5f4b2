#include "common/MurvelError.h"
#include "dictation/AudioCapture.h"
#include "fakes/FakeAudioInput.h"
#include "support/EventLoop.h"
#include "support/StreamCollector.h"

#include <gtest/gtest.h>
#include <optional>

namespace murvel::test {
namespace {

const QString unusableText = "Couldn’t use this microphone. Check your sound input device.";

class AudioCaptureTest : public testing::Test {
protected:
    AudioCaptureTest()
    {
        input.format = {48000, 2};
        capture.onInterruption = [this] { ++interruptions; };
    }

    // A second of stereo input with every sample at `level`.
    void pushSecond(float level = 0.25f) { input.push(std::vector<float>(2 * 48000, level)); }

    // Starts the capture, expecting MurvelError, and answers its text.
    std::optional<QString> startError()
    {
        try {
            capture.start();
        } catch (const MurvelError& error) {
            return error.errorDescription();
        }
        return std::nullopt;
    }

    FakeAudioInput input;
    AudioCapture capture{input.factory()};
    int interruptions = 0;
};

using Calls = std::vector<std::string>;

TEST_F(AudioCaptureTest, StopWithoutACaptureDoesNothingAndRepeatsHarmlessly)
{
    capture.stop();
    capture.stop();
    EXPECT_EQ(input.engineCount(), 0);

    StreamCollector stream(capture.start());
    capture.stop();
    capture.stop();
    settle();

    EXPECT_TRUE(stream.ended());
    EXPECT_EQ(input.calls, (Calls{"create", "tap", "start", "observe", "unobserve", "untap", "stop", "destroy"}));
}

TEST_F(AudioCaptureTest, StopDeliversTheConvertersLastSamplesBeforeEndingTheStream)
{
    StreamCollector stream(capture.start());
    EXPECT_EQ(input.latest().tapFrames, 1024u);
    pushSecond();
    pushSecond();
    settle();
    EXPECT_FALSE(stream.ended());
    EXPECT_LT(stream.samples().size(), 32000u); // the converter holds some back

    capture.stop();
    settle();

    EXPECT_TRUE(stream.ended());
    EXPECT_NEAR(double(stream.samples().size()), 32000, 2);
    for (const auto& chunk : stream.chunks())
        EXPECT_LE(chunk.size(), 406u);
}

TEST_F(AudioCaptureTest, ASecondStartEndsTheFirstStream)
{
    StreamCollector first(capture.start());
    pushSecond();
    StreamCollector second(capture.start());
    settle();

    EXPECT_TRUE(first.ended());
    EXPECT_NEAR(double(first.samples().size()), 16000, 2);
    EXPECT_TRUE(input.engine(0).destroyed);
    EXPECT_FALSE(second.ended());
    EXPECT_EQ(input.engineCount(), 2);
    EXPECT_EQ(input.latest().starts, 1);
}

TEST_F(AudioCaptureTest, AnUnusableInputFormatFailsTheStartWithTheMicrophoneText)
{
    for (const AudioFormat& format : {AudioFormat{0, 2}, AudioFormat{48000, 0}, AudioFormat{0, 0}}) {
        SCOPED_TRACE(testing::Message() << format.sampleRate << " Hz, " << format.channelCount << " ch");
        input.format = format;
        EXPECT_EQ(startError(), unusableText);
        EXPECT_EQ(input.latest().starts, 0);
        EXPECT_TRUE(input.latest().destroyed);
    }

    input.format = {44100, 1};
    StreamCollector stream(capture.start());
    input.push(std::vector<float>(44100, 0.1f));
    capture.stop();
    settle();
    EXPECT_NEAR(double(stream.samples().size()), 16000, 2);
}

TEST_F(AudioCaptureTest, AnEngineThatDoesNotStartFailsWithItsOwnErrorAndIsTornDown)
{
    input.startFailure = "The device is busy.";
    EXPECT_EQ(startError(), "The device is busy.");
    EXPECT_EQ(input.calls, (Calls{"create", "tap", "start", "unobserve", "untap", "stop", "destroy"}));

    input.announceChange(0); // nothing observes a failed engine; a late notice changes nothing
    settle();
    EXPECT_EQ(input.engineCount(), 1);
}

TEST_F(AudioCaptureTest, ThreeDeviceChangesKeepTheStreamAndTheFourthEndsIt)
{
    StreamCollector stream(capture.start());
    for (int change = 0; change < 3; ++change) {
        pushSecond();
        input.announceChange(change);
        settle();
        EXPECT_TRUE(input.engine(change).destroyed);
        EXPECT_EQ(input.latest().starts, 1);
        EXPECT_FALSE(stream.ended());
    }
    EXPECT_EQ(interruptions, 0);

    pushSecond();
    input.announceChange(3);
    settle();

    EXPECT_EQ(input.engineCount(), 4);
    EXPECT_TRUE(input.engine(3).destroyed);
    EXPECT_TRUE(stream.ended());
    EXPECT_EQ(interruptions, 1);
    // Every engine's second arrived, each drained at its teardown.
    EXPECT_NEAR(double(stream.samples().size()), 4 * 16000, 8);

    capture.stop();
    settle();
    EXPECT_EQ(interruptions, 1);
}

TEST_F(AudioCaptureTest, TheRestartCountStartsAgainWithEachCapture)
{
    capture.start();
    for (int change = 0; change < 3; ++change) {
        input.announceChange(change);
        settle();
    }
    StreamCollector stream(capture.start());
    for (int change = 4; change < 7; ++change) {
        input.announceChange(change);
        settle();
    }
    EXPECT_FALSE(stream.ended());
    EXPECT_EQ(interruptions, 0);
}

TEST_F(AudioCaptureTest, ARestartThatFailsEndsTheCaptureAndReportsTheInterruption)
{
    struct Case {
        const char* name;
        AudioFormat format;
        std::optional<QString> startFailure;
    };
    for (const Case& c : {Case{"engine fails", {48000, 2}, QString("The device is busy.")},
                          Case{"no usable input", {0, 0}, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        input = FakeAudioInput{};
        input.format = {48000, 2};
        interruptions = 0;
        AudioCapture fresh(input.factory());
        fresh.onInterruption = [this] { ++interruptions; };
        StreamCollector stream(fresh.start());
        pushSecond();
        input.format = c.format;
        input.startFailure = c.startFailure;

        input.announceChange(0);
        settle();

        EXPECT_TRUE(stream.ended());
        EXPECT_NEAR(double(stream.samples().size()), 16000, 2);
        EXPECT_EQ(interruptions, 1);
        EXPECT_EQ(input.engineCount(), 2);
        EXPECT_TRUE(input.engine(1).destroyed);
    }
}

TEST_F(AudioCaptureTest, NoticesOfEarlierEnginesOrAfterStopAreIgnored)
{
    StreamCollector stream(capture.start());
    input.announceChange(0);
    input.announceChange(0); // delivered after the first one replaced engine 0
    settle();
    EXPECT_EQ(input.engineCount(), 2);
    EXPECT_FALSE(input.latest().destroyed);

    input.announceChange(1);
    capture.stop();
    settle();
    EXPECT_EQ(input.engineCount(), 2);
    EXPECT_EQ(interruptions, 0);
    EXPECT_TRUE(stream.ended());
}

} // namespace
} // namespace murvel::test
