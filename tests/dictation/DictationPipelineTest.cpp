#include "common/Cancelled.h"
#include "common/MurvelError.h"
#include "dictation/DictationPipeline.h"
#include "dictation/Transcriber.h"
#include "fakes/FakeSpeechRuntime.h"
#include "fakes/FakeUtteranceTranscriber.h"
#include "support/EventLoop.h"
#include "support/TaskOutcome.h"

#include <gtest/gtest.h>
#include <thread>

namespace murvel::test {
namespace {

constexpr int frame = SpeechSegmenter::frameLength;
constexpr float speechValue = 0.1f; // -20 dB

std::vector<float> frames(int count, float value)
{
    return std::vector<float>(std::size_t(count) * frame, value);
}

QCoro::Task<> collect(LatestValue<DictationUpdate>& updates, std::vector<DictationUpdate>& seen, bool& closed)
{
    while (auto update = co_await updates.receive({}))
        seen.push_back(*update);
    closed = true;
}

QString countText(const std::vector<float>& samples)
{
    return QStringLiteral("t%1").arg(samples.size());
}

class DictationPipelineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!run->done) {
            stop.request_stop();
            settle();
        }
        EXPECT_TRUE(run->done);
        EXPECT_TRUE(updatesClosed) << "updates must be finished whenever run ends";
    }

    void start()
    {
        collect(pipeline.updates(), seen, updatesClosed);
        run = outcomeOf(pipeline.run(audio, stop.get_token()));
        settle();
    }
    // One chunk per frame, each handled before the next arrives, as from a live microphone.
    void speak(int count) { sendFrames(count, speechValue); }
    void pause(int count) { sendFrames(count, 0.0f); }
    void sendFrames(int count, float value)
    {
        for (int i = 0; i < count; ++i) {
            audio.send(frames(1, value));
            settle();
        }
    }
    void endAudio()
    {
        audio.close();
        settle();
    }
    QString latestText() const { return seen.empty() ? QString() : seen.back().text; }

    FakeUtteranceTranscriber transcriber;
    DictationPipeline pipeline{transcriber};
    Channel<std::vector<float>> audio;
    std::stop_source stop;
    TaskOutcomePtr run = std::make_shared<TaskOutcome>();
    std::vector<DictationUpdate> seen;
    bool updatesClosed = false;
};

TEST_F(DictationPipelineTest, PreviewsFollowAudioGrowthAndAnIdenticalFinalReusesThePreviewText)
{
    struct Step {
        bool speech;
        int frames;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::size_t> calls;
        QString text;
    };
    const std::vector<Case> cases = {
        {"too short for a preview: only the final", {{true, 8}, {false, 60}}, {5760}, "t5760"},
        {"first preview at 9,600 while speaking, then every 9,600 more, then the tail",
         {{true, 29}, {true, 1}, {true, 29}, {true, 1}, {false, 60}},
         {9600, 19200, 22400},
         "t22400"},
        {"after the hangover 6,400 suffice", {{true, 14}, {false, 60}}, {7680}, "t7680"},
        {"the tail counts towards 9,600 while speaking", {{true, 25}, {false, 60}}, {9600, 11200}, "t11200"},
        {"two utterances, the second with its lead-in",
         {{true, 25}, {false, 60}, {true, 20}, {false, 60}},
         {9600, 11200, 9600, 13120},
         "t11200 t13120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUtteranceTranscriber instant;
        instant.answerInstantly(countText);
        DictationPipeline pipeline(instant);
        Channel<std::vector<float>> chunks;
        auto out = outcomeOf(pipeline.run(chunks, {}));
        for (const auto& step : c.steps)
            for (int i = 0; i < step.frames; ++i) {
                chunks.send(frames(1, step.speech ? speechValue : 0.0f));
                settle();
            }
        chunks.close();
        settle();
        ASSERT_TRUE(out->succeeded());
        EXPECT_EQ(out->text, c.text);
        EXPECT_EQ(instant.sampleCounts(), c.calls);
        for (const auto& call : instant.calls())
            EXPECT_TRUE(call.maxTokens == 0 && call.scaleWithDuration);
    }
    start(); // the fixture's own pipeline, so teardown finds it finished
    endAudio();
}

TEST_F(DictationPipelineTest, ANewerPreviewReplacesTheOneWaitingBehindTheDecoder)
{
    start();
    speak(30);
    ASSERT_EQ(transcriber.waiting(), 1);
    speak(60); // requests at 19,200 and then 28,800 samples
    transcriber.answer("first");
    settle();
    EXPECT_EQ(latestText(), "first");
    EXPECT_EQ(transcriber.sampleCounts(), (std::vector<std::size_t>{9600, 28800}));
    transcriber.answer("second");
    settle();
    EXPECT_EQ(latestText(), "second");
    endAudio(); // the final equals the stored preview: no further transcription
    EXPECT_EQ(transcriber.calls().size(), 2u);
    EXPECT_EQ(run->text, "second");
}

TEST_F(DictationPipelineTest, AFinalEqualToThePreviewInProgressTakesThatPreviewsText)
{
    start();
    speak(25);
    audio.send(frames(15, 0.0f)); // the hangover ends within one chunk: a preview of 11,200 samples
    settle();
    ASSERT_EQ(transcriber.waiting(), 1);
    pause(45); // the utterance closes with exactly that audio
    endAudio();
    EXPECT_FALSE(run->done);
    transcriber.answer("hello");
    settle();
    EXPECT_TRUE(run->succeeded());
    EXPECT_EQ(run->text, "hello");
    EXPECT_EQ(transcriber.sampleCounts(), std::vector<std::size_t>{11200});
}

TEST_F(DictationPipelineTest, ADifferentFinalIsQueuedAheadOfPreviewsAndAStalePreviewIsNeverTranscribed)
{
    start();
    speak(30);
    ASSERT_EQ(transcriber.waiting(), 1); // preview of 9,600
    speak(30);                           // a preview of 19,200 waits
    audio.send(frames(60, 0.0f));        // one chunk: the utterance closes with 22,400 samples
    settle();
    speak(19); // the next utterance asks for its first preview
    transcriber.answer("draft");
    settle();
    EXPECT_EQ(latestText(), "draft"); // shown until the final replaces it
    ASSERT_EQ(transcriber.waiting(), 1);
    transcriber.answer("final text");
    settle();
    EXPECT_EQ(latestText(), "final text");
    transcriber.answer("more");
    settle();
    EXPECT_EQ(latestText(), "final text more");
    EXPECT_EQ(transcriber.sampleCounts(), (std::vector<std::size_t>{9600, 22400, 9600}));
    endAudio();
    EXPECT_EQ(run->text, "final text more");
    EXPECT_EQ(transcriber.calls().size(), 3u);
}

TEST_F(DictationPipelineTest, AudioEndingDuringAFinalStillYieldsEveryUtterance)
{
    start();
    speak(8);
    pause(60);
    ASSERT_EQ(transcriber.waiting(), 1);
    speak(40); // a preview is requested but waits behind the final
    endAudio();
    transcriber.answer("one");
    settle();
    ASSERT_EQ(transcriber.waiting(), 1);
    transcriber.answer("two");
    settle();
    ASSERT_TRUE(run->succeeded());
    EXPECT_EQ(run->text, "one two");
    // No preview after the end: the two finals only.
    EXPECT_EQ(transcriber.calls().size(), 2u);
    EXPECT_EQ(transcriber.sampleCounts()[1], 4800u + 36 * frame);
}

TEST_F(DictationPipelineTest, WithoutSpeechTheTextIsEmptyAndNothingIsHeard)
{
    start();
    for (int i = 0; i < 40; ++i) {
        audio.send(frames(5, 0.0f));
        settle();
    }
    endAudio();
    ASSERT_TRUE(run->succeeded());
    EXPECT_EQ(run->text, "");
    EXPECT_TRUE(transcriber.calls().empty());
    ASSERT_FALSE(seen.empty());
    for (const auto& update : seen)
        EXPECT_FALSE(update.heardSpeech);
    EXPECT_EQ(seen.back(), (DictationUpdate{"", 0.0f, 4.0, false}));
}

TEST_F(DictationPipelineTest, EveryChunkPublishesLevelElapsedTimeAndHeardSpeech)
{
    start();
    audio.send(frames(5, speechValue));
    settle();
    EXPECT_EQ(seen.back(), (DictationUpdate{"", 0.875f, 0.1, true}));
    audio.send(std::vector<float>(100, speechValue)); // completes no frame
    settle();
    EXPECT_EQ(seen.back(), (DictationUpdate{"", 0.0f, 0.10625, true}));
    endAudio();
}

TEST_F(DictationPipelineTest, ATranscriptionErrorStopsTheAudioAndEndsTheRunWithThatError)
{
    start();
    speak(8);
    pause(60);
    ASSERT_EQ(transcriber.waiting(), 1);
    transcriber.fail(std::make_exception_ptr(MurvelError::message("Please download the voice pack first.")));
    settle();
    // The audio is still open: the run ended because the audio task was cancelled.
    ASSERT_TRUE(run->done);
    EXPECT_EQ(run->failure, "Please download the voice pack first.");
    EXPECT_FALSE(audio.isClosed());
}

TEST_F(DictationPipelineTest, ExternalCancellationEndsTheRunCancelled)
{
    for (bool duringTranscription : {true, false}) {
        SCOPED_TRACE(duringTranscription ? "during a transcription" : "while waiting for audio");
        FakeUtteranceTranscriber gated;
        DictationPipeline pipeline(gated);
        Channel<std::vector<float>> chunks;
        std::stop_source cancel;
        auto out = outcomeOf(pipeline.run(chunks, cancel.get_token()));
        bool closed = false;
        std::vector<DictationUpdate> updates;
        collect(pipeline.updates(), updates, closed);
        chunks.send(frames(duringTranscription ? 30 : 3, speechValue));
        settle();
        EXPECT_EQ(gated.waiting(), duringTranscription ? 1 : 0);
        cancel.request_stop();
        settle();
        ASSERT_TRUE(out->done);
        EXPECT_TRUE(out->cancelled);
        EXPECT_TRUE(closed);
        EXPECT_EQ(gated.stoppedCalls(), duringTranscription ? 1 : 0);
    }
    start();
    endAudio();
}

TEST_F(DictationPipelineTest, RealTranscriberWithAudioFromAnotherThread)
{
    auto runtime = std::make_shared<FakeSpeechRuntime>();
    runtime->setScript({.tokens = {1, 2}, .words = {{1, "hello"}, {2, " world"}}});
    Transcriber engine(runtime);
    auto loaded = outcomeOf([](Transcriber& t) -> QCoro::Task<QString> {
        co_await t.load("/packs/a");
        co_return QString();
    }(engine));
    ASSERT_TRUE(waitUntil([&] { return loaded->done; }));

    DictationPipeline pipeline(engine);
    Channel<std::vector<float>> chunks;
    auto out = outcomeOf(pipeline.run(chunks, {}));
    bool closed = false;
    std::vector<DictationUpdate> updates;
    collect(pipeline.updates(), updates, closed);
    std::thread microphone([&chunks] {
        for (auto [value, count] : {std::pair{speechValue, 60}, {0.0f, 70}, {speechValue, 40}, {0.0f, 5}})
            for (int i = 0; i < count; i += 5)
                chunks.send(frames(5, value));
        chunks.close();
    });
    ASSERT_TRUE(waitUntil([&] { return out->done; }));
    microphone.join();
    EXPECT_TRUE(out->succeeded()) << out->failure.toStdString();
    EXPECT_EQ(out->text, "hello world hello world");
    // The update stream's end reaches its reader on a later turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_FALSE(runtime->touchedGuiThread());
    start();
    endAudio();
}

TEST(JoinSegments, PutsASpaceOnlyBetweenTwoAsciiCharacters)
{
    struct Case {
        std::vector<QString> texts;
        QString joined;
    };
    const std::vector<Case> cases = {
        {{"Hello.", "World"}, "Hello. World"},
        {{"你好。", "世界"}, "你好。世界"},
        {{"Hello.", "世界"}, "Hello.世界"},
        {{"中文", "2024年"}, "中文2024年"},
        {{"用 Qt", "写"}, "用 Qt写"},
        {{"one", "", "two", ""}, "one two"},
        {{"", "", "x"}, "x"},
        {{}, ""},
        {{"line\r\n", "next"}, "line\r\n next"},
        {{QString::fromUtf8("cafe\u0301"), "noir"}, QString::fromUtf8("cafe\u0301noir")},
        {{"x", QString::fromUtf8("e\u0301tude")}, QString::fromUtf8("xe\u0301tude")},
        {{"ok", QString::fromUtf8("\U0001F600")}, QString::fromUtf8("ok\U0001F600")},
        {{QString::fromUtf8("\U0001F600"), "ok"}, QString::fromUtf8("\U0001F600ok")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinSegments(c.texts), c.joined) << c.joined.toStdString();
}

} // namespace
} // namespace murvel::test
