#include "dictation/Transcriber.h"
#include "fakes/FakeSpeechRuntime.h"
#include "support/EventLoop.h"
#include "support/TaskOutcome.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

const QString missingModel = QStringLiteral("Please download the voice pack first.");



QCoro::Task<QString> noText(QCoro::Task<> task)
{
    co_await task;
    co_return QString();
}

std::vector<float> seconds(double duration)
{
    return std::vector<float>(std::size_t(duration * 16000), 0.01f);
}

std::vector<int32_t> distinctTokens(int count)
{
    std::vector<int32_t> tokens;
    for (int i = 0; i < count; ++i)
        tokens.push_back(1000 + i);
    return tokens;
}

class TranscriberTest : public ::testing::Test {
protected:
    void SetUp() override { runtime->setScript({.tokens = {11, 12}}); }
    void TearDown() override
    {
        // A failed assertion may leave a gate shut; the executor must be free to finish.
        runtime->loadGate().open();
        runtime->forwardGate().open();
        settle();
        EXPECT_FALSE(runtime->touchedGuiThread()) << "a runtime call ran on the GUI thread";
    }

    TaskOutcomePtr load(const char* directory, std::stop_token stop = {})
    {
        return outcomeOf(noText(transcriber.load(directory, stop)));
    }
    TaskOutcomePtr transcribe(std::vector<float> samples, int maxTokens = 0, bool scale = true, std::stop_token stop = {})
    {
        return outcomeOf(transcriber.transcribe(std::move(samples), maxTokens, scale, stop));
    }
    static void finish(const TaskOutcomePtr& out) { ASSERT_TRUE(waitUntil([&] { return out->done; })); }
    void loadNow(const char* directory)
    {
        auto out = load(directory);
        finish(out);
        ASSERT_TRUE(out->succeeded());
        runtime->clearSteps();
    }
    void waitForModelsToBe(int live)
    {
        EXPECT_TRUE(waitUntil([&] { return runtime->liveModels() == live; })) << runtime->liveModels();
    }

    std::shared_ptr<FakeSpeechRuntime> runtime = std::make_shared<FakeSpeechRuntime>();
    Transcriber transcriber{runtime};
};

TEST_F(TranscriberTest, ConcurrentLoadsOfOneDirectoryShareOneRuntimeLoad)
{
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "load fails" : "load succeeds");
        transcriber.unload();
        runtime->failLoadsWith(fails ? std::optional<std::string>("model.safetensors is damaged") : std::nullopt);
        const int loadsBefore = runtime->loads();
        runtime->loadGate().close();
        auto first = load("/packs/a");
        auto second = load("/packs/a");
        ASSERT_TRUE(waitUntil([&] { return runtime->loadGate().arrivals() == loadsBefore + 1; }));
        EXPECT_FALSE(first->done || second->done);
        runtime->loadGate().open();
        finish(first);
        finish(second);
        EXPECT_EQ(runtime->loads(), loadsBefore + 1);
        const QString expected = fails ? "model.safetensors is damaged" : "";
        EXPECT_EQ(first->failure, expected);
        EXPECT_EQ(second->failure, expected);
        EXPECT_EQ(transcriber.isLoaded(), !fails);
    }
    EXPECT_EQ(runtime->cacheLimit(), 268'435'456u);
}

TEST_F(TranscriberTest, ALoadWarmsUpOnceAndLoadingTheSameDirectoryAgainReturnsAtOnce)
{
    auto first = load("/packs/a");
    finish(first);
    const auto warmUp = runtime->steps();
    ASSERT_EQ(warmUp.size(), 1u); // a budget of one token
    EXPECT_TRUE(warmUp[0].withAudio);
    EXPECT_EQ(runtime->featureSampleCounts(), std::vector<std::size_t>{8000});
    runtime->clearSteps();

    auto again = load("/packs/a");
    EXPECT_TRUE(again->done);
    EXPECT_EQ(runtime->loads(), 1);
    EXPECT_TRUE(runtime->steps().empty());
}

TEST_F(TranscriberTest, ASupersededLoadEndsCancelledForItsCallerAndWaitersAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        bool loadFails;
        bool byOtherDirectory;
    };
    const Case cases[] = {
        {"unload", false, false},
        {"unload, then the load fails", true, false},
        {"load of another directory", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transcriber.unload();
        runtime->failLoadsWith(c.loadFails ? std::optional<std::string>("broken") : std::nullopt);
        const int arrivals = runtime->loadGate().arrivals();
        runtime->loadGate().close();
        auto owner = load("/packs/a");
        auto waiter = load("/packs/a");
        ASSERT_TRUE(waitUntil([&] { return runtime->loadGate().arrivals() == arrivals + 1; }));

        TaskOutcomePtr replacement;
        if (c.byOtherDirectory) {
            runtime->failLoadsWith(std::nullopt);
            replacement = load("/packs/b");
        } else {
            transcriber.unload();
        }
        settle();
        EXPECT_TRUE(waiter->cancelled) << waiter->failure.toStdString();
        runtime->loadGate().open();
        finish(owner);
        EXPECT_TRUE(owner->cancelled) << owner->failure.toStdString();
        if (replacement) {
            finish(replacement);
            EXPECT_TRUE(replacement->succeeded());
            EXPECT_EQ(runtime->loadedDirectories().back(), "/packs/b");
            waitForModelsToBe(1);
        } else {
            EXPECT_FALSE(transcriber.isLoaded());
            waitForModelsToBe(0);
        }
    }
    // Unload forgot the directory: there is nothing to reload.
    transcriber.unload();
    auto text = transcribe(seconds(1));
    finish(text);
    EXPECT_EQ(text->failure, missingModel);
}

TEST_F(TranscriberTest, ReleaseIfIdleDropsTheModelButAReloadFollowsOnTheNextTranscription)
{
    runtime->loadGate().close();
    auto loading = load("/packs/a");
    ASSERT_TRUE(waitUntil([&] { return runtime->loadGate().arrivals() == 1; }));
    transcriber.releaseIfIdle(); // ignored while loading
    runtime->loadGate().open();
    finish(loading);
    EXPECT_TRUE(transcriber.isLoaded());
    const int clears = runtime->cacheClears();

    transcriber.releaseIfIdle();
    EXPECT_FALSE(transcriber.isLoaded());
    waitForModelsToBe(0);
    // The cache is emptied on the transcriber's thread right after the model goes.
    EXPECT_TRUE(waitUntil([&] { return runtime->cacheClears() == clears + 1; })) << runtime->cacheClears();

    runtime->clearSteps();
    auto text = transcribe(seconds(1));
    finish(text);
    EXPECT_EQ(text->text, "11 12");
    EXPECT_EQ(runtime->loadedDirectories(), (std::vector<std::string>{"/packs/a", "/packs/a"}));
    const auto steps = runtime->steps();
    ASSERT_EQ(steps.size(), 1u + 3u); // the warm-up's one step, then the decode's three
    EXPECT_TRUE(steps[0].withAudio && steps[1].withAudio);
}

TEST_F(TranscriberTest, AReleaseWaitsForTheDecodeInProgress)
{
    loadNow("/packs/a");
    const int arrivals = runtime->forwardGate().arrivals();
    runtime->forwardGate().close();
    auto text = transcribe(seconds(1));
    ASSERT_TRUE(waitUntil([&] { return runtime->forwardGate().arrivals() == arrivals + 1; }));
    transcriber.releaseIfIdle();
    EXPECT_FALSE(transcriber.isLoaded());
    settle();
    EXPECT_EQ(runtime->liveModels(), 1);
    runtime->forwardGate().open();
    finish(text);
    EXPECT_EQ(text->text, "11 12");
    waitForModelsToBe(0);
}

TEST_F(TranscriberTest, WithoutAUsableModelTranscriptionAsksForTheVoicePack)
{
    auto nothingLoaded = transcribe(seconds(1));
    finish(nothingLoaded);
    EXPECT_EQ(nothingLoaded->failure, missingModel);

    runtime->setScript({.tokens = {11}, .hasTokenizer = false});
    loadNow("/packs/a");
    auto noTokenizer = transcribe(seconds(1));
    finish(noTokenizer);
    EXPECT_EQ(noTokenizer->failure, missingModel);
}

TEST_F(TranscriberTest, GreedyDecodingStopsAtStopTokensRepetitionAndBudget)
{
    std::vector<int32_t> stuck = {10, 11};
    for (int i = 0; i < 8; ++i)
        stuck.insert(stuck.end(), {1, 2, 3});
    stuck.push_back(99);
    std::vector<int32_t> stuckFromStart(30, 7);

    struct Case {
        const char* name;
        std::vector<int32_t> tokens;
        double duration;
        int maxTokens;
        bool scale;
        std::size_t tokensOut;
        std::size_t forwardSteps;
    };
    const std::vector<Case> cases = {
        {"first token ends", {151645, 5}, 1, 0, true, 0, 1},
        {"other end token", {151643}, 1, 0, true, 0, 1},
        {"end token midway", {5, 6, 151643, 9}, 1, 0, true, 2, 3},
        {"three values repeating", stuck, 10, 0, true, 2, 26},
        {"one value repeating", stuckFromStart, 10, 0, true, 0, 24},
        {"scaled budget, 1 s", distinctTokens(100), 1, 0, true, 44, 44},
        {"scaled budget, 0.5 s", distinctTokens(100), 0.5, 0, true, 38, 38},
        {"fixed budget of one", distinctTokens(100), 10, 1, false, 1, 1},
        {"fixed budget of zero still decodes one", distinctTokens(100), 10, 0, false, 1, 1},
    };
    loadNow("/packs/a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime->setScript({.tokens = c.tokens});
        runtime->clearSteps();
        auto out = transcribe(seconds(c.duration), c.maxTokens, c.scale);
        finish(out);
        const auto words = out->text.split(' ', Qt::SkipEmptyParts);
        EXPECT_EQ(std::size_t(words.size()), c.tokensOut) << out->text.toStdString();
        const auto steps = runtime->steps();
        ASSERT_EQ(steps.size(), c.forwardSteps);
        // The prompt once with the audio, then only the newest token against the cache.
        EXPECT_TRUE(steps[0].withAudio);
        for (std::size_t i = 1; i < steps.size(); ++i)
            EXPECT_TRUE(steps[i].tokenCount == 1 && !steps[i].withAudio);
    }
    EXPECT_EQ(runtime->lastLanguage(), "Chinese");
    EXPECT_EQ(runtime->lastContext(), "");
}

TEST_F(TranscriberTest, TextIsCleanedAndMayBeEmpty)
{
    struct Case {
        const char* name;
        std::map<int32_t, std::string> words;
        double duration;
        QString text;
    };
    const std::vector<Case> cases = {
        {"spaces, newlines and replacement characters", {{1, " "}, {2, "\n"}, {3, "\xEF\xBF\xBD"}}, 1, ""},
        {"replacement characters inside", {{1, " \xEF\xBF\xBD"}, {2, "你\xEF\xBF\xBD好"}, {3, "\n"}}, 1, "你好"},
        {"audio too short for one audio token", {{1, "a"}}, 0.03, ""},
    };
    loadNow("/packs/a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime->setScript({.tokens = {1, 2, 3}, .words = c.words});
        auto out = transcribe(seconds(c.duration));
        finish(out);
        EXPECT_TRUE(out->failure.isEmpty());
        EXPECT_EQ(out->text, c.text);
    }
}

TEST_F(TranscriberTest, CancellationStopsDecodingBeforeTheFirstStepAndBetweenTokens)
{
    loadNow("/packs/a");
    runtime->setScript({.tokens = distinctTokens(100)});

    std::stop_source before;
    before.request_stop();
    auto early = transcribe(seconds(5), 0, true, before.get_token());
    finish(early);
    EXPECT_TRUE(early->cancelled);
    EXPECT_TRUE(runtime->steps().empty());

    std::stop_source during;
    runtime->onForward([&during](int step) {
        if (step == 3)
            during.request_stop();
    });
    auto midway = transcribe(seconds(5), 0, true, during.get_token());
    finish(midway);
    EXPECT_TRUE(midway->cancelled);
    EXPECT_EQ(runtime->steps().size(), 3u);
    runtime->onForward(nullptr);
}

TEST_F(TranscriberTest, ACancelledLoadCallerIsToldSoButTheModelStaysLoaded)
{
    std::stop_source stop;
    runtime->loadGate().close();
    auto out = load("/packs/a", stop.get_token());
    ASSERT_TRUE(waitUntil([&] { return runtime->loadGate().arrivals() == 1; }));
    stop.request_stop();
    runtime->loadGate().open();
    finish(out);
    EXPECT_TRUE(out->cancelled);
    EXPECT_TRUE(transcriber.isLoaded());
}

} // namespace
} // namespace murvel::test
