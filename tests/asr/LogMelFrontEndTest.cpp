#include "AsrTestFiles.h"

#include "asr/LogMelFrontEnd.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace murvel::asr {
namespace {

using namespace murvel::asr::testfiles;

std::vector<float> readFloats(const std::filesystem::path& path)
{
    const std::string bytes = readFile(path);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// Tones over deterministic noise; `silentPrefix` samples of silence first, so the max - 8 floor applies.
std::vector<float> testSignal(std::size_t length, std::size_t silentPrefix)
{
    std::vector<float> samples(length);
    uint32_t state = 12345;
    for (std::size_t i = silentPrefix; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(state >> 8) / (1u << 24) - 0.5) * 0.05;
        const double t = static_cast<double>(i) / LogMelFrontEnd::sampleRate;
        samples[i] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440 * t)
                                        + 0.2 * std::sin(2 * std::numbers::pi * 3000 * t) + noise);
    }
    return samples;
}

struct Reference {
    std::vector<float> features;
    std::vector<float> filters;
};

std::optional<Reference> referenceFor(const std::vector<float>& samples)
{
    TemporaryFolder folder;
    folder.write("samples.f32", rawBytes(samples));
    const auto script = std::filesystem::path(MURVEL_SOURCE_DIR) / "tests/asr/reference/mel_reference.py";
    // Debian's interpreter carries python3-numpy; a python3 earlier on PATH may not.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string command = python + " '" + script.string() + "' '" + (folder.path() / "samples.f32").string()
        + "' '" + (folder.path() / "features.f32").string() + "' '" + (folder.path() / "filters.f32").string()
        + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    return Reference{readFloats(folder.path() / "features.f32"), readFloats(folder.path() / "filters.f32")};
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

TEST(LogMelFrontEndTest, MatchesTheNumpyReference)
{
    const LogMelFrontEnd frontEnd;
    struct Case {
        const char* name;
        std::size_t length;
        std::size_t silentPrefix;
    };
    const std::vector<Case> cases{
        {"one second", 16000, 0},
        {"length not a multiple of the hop", 16077, 0},
        {"half silent, floored at max - 8", 12000, 6000},
        {"shorter than the padding", 170, 0},
        {"exactly one hop", 160, 0},
    };
    bool checkedBank = false;
    for (const auto& [name, length, silentPrefix] : cases) {
        SCOPED_TRACE(name);
        const auto samples = testSignal(length, silentPrefix);
        const auto reference = referenceFor(samples);
        if (!reference)
            GTEST_SKIP() << "python3 with numpy is not available";
        if (!checkedBank) {
            EXPECT_LT(largestDifference(frontEnd.melFilters(), reference->filters), 1e-6f);
            checkedBank = true;
        }
        const auto features = frontEnd.compute(samples);
        ASSERT_EQ(features.size(), static_cast<std::size_t>(LogMelFrontEnd::melBins) * (length / 160));
        ASSERT_EQ(features.size(), reference->features.size());
        EXPECT_LT(largestDifference(features, reference->features), 2e-4f);
    }
}

TEST(LogMelFrontEndTest, LoudAudioIsScaledToAPeakOfOne)
{
    auto samples = testSignal(4000, 0);
    const float peak = std::abs(*std::max_element(samples.begin(), samples.end(), [](float a, float b) {
        return std::abs(a) < std::abs(b);
    }));
    for (float& sample : samples)
        sample /= peak;
    auto loud = samples;
    for (float& sample : loud)
        sample *= 2.5f;

    const LogMelFrontEnd frontEnd;
    EXPECT_LT(largestDifference(frontEnd.compute(loud), frontEnd.compute(samples)), 1e-4f);
    // Quieter audio keeps its level.
    auto quiet = samples;
    for (float& sample : quiet)
        sample *= 0.5f;
    EXPECT_GT(largestDifference(frontEnd.compute(quiet), frontEnd.compute(samples)), 0.05f);
}

TEST(LogMelFrontEndTest, AudioShorterThanOneHopHasNoFrames)
{
    EXPECT_TRUE(LogMelFrontEnd().compute(std::vector<float>(159, 0.1f)).empty());
    EXPECT_TRUE(LogMelFrontEnd().compute({}).empty());
}

TEST(LogMelFrontEndTest, FiltersCoverOnlyTheirOwnBand)
{
    const LogMelFrontEnd frontEnd;
    const auto& bank = frontEnd.melFilters();
    for (int filter = 0; filter < LogMelFrontEnd::melBins; ++filter) {
        const auto row = std::span(bank).subspan(static_cast<std::size_t>(filter) * LogMelFrontEnd::frequencyBins,
                                                  LogMelFrontEnd::frequencyBins);
        const auto first = std::find_if(row.begin(), row.end(), [](float w) { return w > 0; });
        const auto last = std::find_if(row.rbegin(), row.rend(), [](float w) { return w > 0; });
        if (first == row.end())
            continue; // the lowest filters are narrower than one bin
        // Nonzero weights form one contiguous run.
        EXPECT_TRUE(std::all_of(first, last.base(), [](float w) { return w > 0; })) << filter;
    }
}

TEST(LogMelFrontEndTest, AudioTokenCounts)
{
    const std::vector<std::pair<int, int>> table{
        {0, 0}, {1, 1}, {8, 1}, {9, 2}, {99, 13}, {100, 13}, {101, 14}, {200, 26}, {250, 33}, {300, 39},
    };
    for (const auto& [frames, tokens] : table)
        EXPECT_EQ(LogMelFrontEnd::audioTokenCount(frames), tokens) << frames;

    // Every 100-frame chunk, and the tail, passes three convolutions of stride 2.
    const auto halved = [](int length) { return (length + 1) / 2; };
    for (int frames = 0; frames <= 1000; ++frames) {
        int tokens = 0;
        for (int start = 0; start < frames; start += 100)
            tokens += halved(halved(halved(std::min(100, frames - start))));
        EXPECT_EQ(LogMelFrontEnd::audioTokenCount(frames), tokens) << frames;
    }

    const std::vector<std::pair<std::size_t, int>> bySamples{{8000, 7}, {16000, 13}, {40000, 33}, {48000, 39}};
    for (const auto& [samples, tokens] : bySamples)
        EXPECT_EQ(LogMelFrontEnd::audioTokenCount(LogMelFrontEnd::frameCount(samples)), tokens) << samples;
}

} // namespace
} // namespace murvel::asr
