#include "dictation/SpeechSegmenter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>

namespace murvel::test {
namespace {

constexpr int frame = SpeechSegmenter::frameLength;

// A frame whose level is exactly `db` (constant amplitude).
std::vector<float> frameAt(float db)
{
    return std::vector<float>(frame, std::pow(10.0f, db / 20.0f));
}

std::vector<float> frames(int count, float value)
{
    return std::vector<float>(std::size_t(count) * frame, value);
}

constexpr float speechValue = 0.1f; // -20 dB

std::vector<float> speech(int count) { return frames(count, speechValue); }
std::vector<float> silence(int count) { return frames(count, 0.0f); }

// Feeds frames one at a time and collects everything closed.
struct Feeder {
    SpeechSegmenter segmenter;
    std::vector<std::vector<float>> closed;

    void feed(const std::vector<float>& samples)
    {
        for (std::size_t i = 0; i < samples.size(); i += frame) {
            auto result = segmenter.append(std::span(samples).subspan(i, frame));
            for (auto& segment : result.segments)
                closed.push_back(std::move(segment));
        }
    }
};

// Runs of equal samples: (value, count), in order.
std::vector<std::pair<float, std::size_t>> runs(const std::vector<float>& samples)
{
    std::vector<std::pair<float, std::size_t>> out;
    for (float sample : samples) {
        if (out.empty() || out.back().first != sample)
            out.push_back({sample, 0});
        ++out.back().second;
    }
    return out;
}

using Runs = std::vector<std::pair<float, std::size_t>>;

TEST(SpeechSegmenter, ShortChunksAreKeptUntilAFullFrameArrives)
{
    SpeechSegmenter segmenter;
    auto first = segmenter.append(std::vector<float>(200, speechValue));
    EXPECT_TRUE(first.segments.empty());
    EXPECT_EQ(first.level, 0.0f);
    EXPECT_EQ(segmenter.carry.size(), 200u);

    auto second = segmenter.append(std::vector<float>(130, speechValue));
    EXPECT_NEAR(second.level, (-20.0f + 55.0f) / 40.0f, 1e-4);
    EXPECT_EQ(segmenter.carry.size(), 10u);
}

TEST(SpeechSegmenter, LevelIsThePeakOfTheCallMappedFromMinus55To0Decibels)
{
    struct Case {
        std::vector<float> decibels;
        float level;
    };
    const std::vector<Case> cases = {
        {{-100}, 0.0f}, {{-55}, 0.0f}, {{-35}, 0.5f}, {{-15}, 1.0f}, {{-3}, 1.0f}, {{-60, -25, -45}, 0.75f},
    };
    for (const auto& c : cases) {
        SpeechSegmenter segmenter;
        std::vector<float> chunk;
        for (float db : c.decibels) {
            auto f = db <= -100 ? silence(1) : frameAt(db);
            chunk.insert(chunk.end(), f.begin(), f.end());
        }
        EXPECT_NEAR(segmenter.append(chunk).level, c.level, 1e-4) << c.decibels.front();
    }
}

TEST(SpeechSegmenter, NonFiniteSamplesCountAsSilence)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SpeechSegmenter segmenter;
        for (int i = 0; i < 10; ++i) {
            auto result = segmenter.append(frames(1, bad));
            EXPECT_EQ(result.level, 0.0f);
        }
        EXPECT_FALSE(segmenter.heardSpeech);
        EXPECT_TRUE(segmenter.recentLevels.empty());
    }
}

TEST(SpeechSegmenter, DigitalSilenceLeavesEverythingAtRest)
{
    Feeder feeder;
    feeder.feed(silence(500));
    EXPECT_TRUE(feeder.closed.empty());
    EXPECT_TRUE(feeder.segmenter.recentLevels.empty());
    EXPECT_EQ(feeder.segmenter.threshold(), -48.0f);
    EXPECT_FALSE(feeder.segmenter.heardSpeech);
    EXPECT_EQ(feeder.segmenter.gap.size(), 4800u);
}

TEST(SpeechSegmenter, ThresholdFollowsTheQuietTenthOfTheRecentHistory)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> history; // (frames, dB) in order
        float threshold;
    };
    const std::vector<Case> cases = {
        {"no history", {}, -48},
        {"below admission", {{40, -90}}, -48},
        {"fewer than ten: quietest", {{5, -58}, {1, -60}, {3, -40}}, -48},
        {"index count/10", {{2, -62}, {18, -58}}, -46},
        {"clamped below", {{20, -75}}, -50},
        {"clamped above", {{20, -30}}, -35},
        {"ring keeps 150: 15 new quiet frames", {{150, -40}, {15, -60}}, -35},
        {"ring keeps 150: 16 new quiet frames", {{150, -40}, {16, -60}}, -48},
    };
    for (const auto& c : cases) {
        SpeechSegmenter segmenter;
        for (auto [count, db] : c.history)
            for (int i = 0; i < count; ++i)
                segmenter.append(frameAt(db));
        EXPECT_NEAR(segmenter.threshold(), c.threshold, 1e-3) << c.name;
        EXPECT_LE(segmenter.recentLevels.size(), 150u);
    }
}

TEST(SpeechSegmenter, OnsetNeedsANetCountOfFourSpeechFrames)
{
    Feeder feeder;
    feeder.feed(silence(20));
    const std::vector<bool> pattern = {true, true, false, true, true, true};
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        EXPECT_FALSE(feeder.segmenter.speaking) << i;
        feeder.feed(pattern[i] ? speech(1) : silence(1));
    }
    EXPECT_TRUE(feeder.segmenter.speaking);
    EXPECT_TRUE(feeder.segmenter.heardSpeech);
    EXPECT_EQ(feeder.segmenter.speechFrames, 4);
    // The lead-in: the last 300 ms before and including the onset frames.
    EXPECT_EQ(feeder.segmenter.segment.size(), 4800u);
    EXPECT_TRUE(feeder.segmenter.gap.empty());
}

TEST(SpeechSegmenter, SegmentsCloseAfterThePauseTheirLengthCallsFor)
{
    struct Case {
        const char* name;
        int speechFrames;
        int closingGapFrames;
    };
    const std::vector<Case> cases = {
        {"short utterance: 1.2 s", 20, 60},
        {"10 s or more: 500 ms", 500, 25},
        {"16 s or more: at the hangover", 800, 15},
    };
    for (const auto& c : cases) {
        Feeder feeder;
        feeder.feed(speech(c.speechFrames));
        feeder.feed(silence(c.closingGapFrames - 1));
        EXPECT_TRUE(feeder.closed.empty()) << c.name;
        feeder.feed(silence(1));
        ASSERT_EQ(feeder.closed.size(), 1u) << c.name;
        // The whole utterance and the first 200 ms of the pause after it.
        EXPECT_EQ(runs(feeder.closed[0]), (Runs{{speechValue, c.speechFrames * frame}, {0.0f, 3200}})) << c.name;
        EXPECT_TRUE(feeder.segmenter.segment.empty());
        EXPECT_EQ(feeder.segmenter.speechFrames, 0);
        EXPECT_LE(feeder.segmenter.gap.size(), 4800u);
    }
}

TEST(SpeechSegmenter, ContinuousSpeechIsCutEvery24SecondsWithoutTail)
{
    Feeder feeder;
    feeder.feed(speech(1199));
    EXPECT_TRUE(feeder.closed.empty());
    feeder.feed(speech(1));
    ASSERT_EQ(feeder.closed.size(), 1u);
    EXPECT_EQ(feeder.closed[0].size(), 384'000u);
    EXPECT_TRUE(feeder.segmenter.speaking);
    EXPECT_TRUE(feeder.segmenter.segment.empty());

    feeder.feed(speech(1200));
    EXPECT_EQ(feeder.closed.size(), 2u);
}

TEST(SpeechSegmenter, TooLittleSpeechIsDropped)
{
    Feeder feeder;
    feeder.feed(speech(7));
    feeder.feed(silence(60));
    EXPECT_TRUE(feeder.closed.empty());
    EXPECT_TRUE(feeder.segmenter.segment.empty());
    EXPECT_TRUE(feeder.segmenter.heardSpeech);
}

TEST(SpeechSegmenter, LeadInIsTheLast300MillisecondsBeforeTheUtterance)
{
    Feeder feeder;
    feeder.feed(silence(30));
    feeder.feed(speech(20));
    feeder.feed(silence(60));
    ASSERT_EQ(feeder.closed.size(), 1u);
    EXPECT_EQ(runs(feeder.closed[0]), (Runs{{0.0f, 4800 - 4 * frame}, {speechValue, 20 * frame}, {0.0f, 3200}}));
}

TEST(SpeechSegmenter, APauseInsideAnUtteranceKeepsItsTwoEnds)
{
    Feeder feeder;
    feeder.feed(speech(20));
    feeder.feed(silence(30)); // 0.6 s
    feeder.feed(speech(20));
    EXPECT_EQ(feeder.segmenter.speechFrames, 40);
    feeder.feed(silence(60));
    ASSERT_EQ(feeder.closed.size(), 1u);
    // 3,200 samples from the start of the pause and the last 4,800 before speech resumed, whose
    // final 1,280 are the onset frames.
    EXPECT_EQ(runs(feeder.closed[0]),
              (Runs{{speechValue, 20 * frame}, {0.0f, 3200 + 4800 - 4 * frame}, {speechValue, 20 * frame}, {0.0f, 3200}}));
}

TEST(SpeechSegmenter, FinishReturnsTheLastUtteranceOnlyWithEnoughSpeechAndStartsOver)
{
    struct Case {
        int speechFrames;
        int silenceAfter;
        std::optional<std::size_t> size;
    };
    const std::vector<Case> cases = {
        {4, 0, std::nullopt},
        {7, 3, std::nullopt},
        {8, 0, 8 * frame},
        {30, 20, 30 * frame + 3200},
    };
    for (const auto& c : cases) {
        Feeder feeder;
        feeder.feed(speech(c.speechFrames));
        feeder.feed(silence(c.silenceAfter));
        feeder.segmenter.append(std::vector<float>(100, speechValue));
        auto last = feeder.segmenter.finish();
        ASSERT_EQ(last.has_value(), c.size.has_value()) << c.speechFrames;
        if (last) {
            EXPECT_EQ(last->size(), *c.size);
        }
        EXPECT_FALSE(feeder.segmenter.heardSpeech);
        EXPECT_TRUE(feeder.segmenter.carry.empty());
        EXPECT_TRUE(feeder.segmenter.recentLevels.empty());
        EXPECT_FALSE(feeder.segmenter.speaking);
    }
}

TEST(SpeechSegmenter, ChunkBoundariesDoNotChangeTheResult)
{
    std::vector<float> audio;
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    for (int burst = 0; burst < 6; ++burst) {
        for (int i = 0; i < 24000; ++i)
            audio.push_back(noise(random));
        for (int i = 0; i < 16000 + burst * 3000; ++i)
            audio.push_back(0.2f * std::sin(0.03f * float(i)) + noise(random));
    }
    audio.resize(audio.size() + 40000, 0.0f);

    SpeechSegmenter whole;
    auto expected = whole.append(audio).segments;
    ASSERT_GE(expected.size(), 3u);

    SpeechSegmenter chunked;
    std::vector<std::vector<float>> closed;
    std::uniform_int_distribution<std::size_t> length(1, 2000);
    for (std::size_t at = 0; at < audio.size();) {
        const std::size_t n = std::min(length(random), audio.size() - at);
        for (auto& segment : chunked.append(std::span(audio).subspan(at, n)).segments)
            closed.push_back(std::move(segment));
        at += n;
    }
    EXPECT_EQ(closed, expected);
}

} // namespace
} // namespace murvel::test
