#include "AsrTestFiles.h"
#include "ReferenceSpeechModel.h"
#include "SyntheticSpeechModel.h"

#include "asr/LogMelFrontEnd.h"
#include "asr/QwenAsrModel.h"
#include "asr/QwenAsrRuntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <span>

namespace murvel::asr {
namespace {

using synthetic::ModelShape;
using synthetic::SyntheticModel;
using testfiles::TemporaryFolder;

constexpr uint64_t seed = 2024;

// One tiny model on disk for the whole suite.
class TinyModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TemporaryFolder;
        model_ = new SyntheticModel(ModelShape::tiny(), seed);
        model_->write(folder_->path());
    }
    static void TearDownTestSuite()
    {
        delete model_;
        delete folder_;
    }

    static AudioFeatures randomFeatures(int frames)
    {
        std::mt19937 rng(frames);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        AudioFeatures features;
        features.frames = frames;
        features.values.resize(std::size_t(LogMelFrontEnd::melBins) * frames);
        for (auto& v : features.values)
            v = uniform(rng);
        features.mask.assign(std::size_t(frames), 1);
        features.audioTokenCount = LogMelFrontEnd::audioTokenCount(frames);
        return features;
    }

    static void expectClose(const std::vector<float>& actual, const std::vector<double>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        double largest = 0;
        for (double v : expected)
            largest = std::max(largest, std::abs(v));
        ASSERT_GT(largest, 0.1) << "the model should produce sizeable values";
        // Products round activations to 16-bit integers per group, in the prompt and in decoding
        // alike; the worst error seen is about 2e-4 of the largest value.
        for (std::size_t i = 0; i < actual.size(); ++i)
            ASSERT_NEAR(actual[i], expected[i], 3e-4 * largest + 1e-5) << "at " << i;
    }

    struct Case {
        int frames;
        InstructionSet isa;
        int decodeSteps;
    };

    // Encoder, prompt and greedy decode steps of the model written to `folder` against the reference.
    static void expectMatchesReference(const std::filesystem::path& folder, const SyntheticModel& written,
                                       std::span<const Case> cases, int threads)
    {
        const ReferenceSpeechModel reference(written);
        auto pool = std::make_shared<ThreadPool>(threads);
        auto scratch = std::make_shared<ScratchMemory>();
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.frames << " frames, isa " << int(c.isa));
            QwenAsrModel model(folder, pool, scratch, {}, c.isa);
            const AudioFeatures features = randomFeatures(c.frames);
            const std::vector<double> audio = reference.encode(features.values, c.frames);
            expectClose(model.encodeAudio(features), audio);

            std::vector<int32_t> ids = model.promptTokenIds(features.audioTokenCount, "", "English");
            auto cache = model.newCache();
            std::vector<float> logits = model.forward(ids, &features, *cache);
            expectClose(logits, reference.logits(ids, audio));
            for (int step = 0; step < c.decodeSteps; ++step) {
                // Follow the model's own choice, as greedy decoding does.
                const int32_t next = int32_t(std::max_element(logits.begin(), logits.end()) - logits.begin());
                ids.push_back(next);
                logits = model.forward(std::span(&ids.back(), 1), nullptr, *cache);
                expectClose(logits, reference.logits(ids, audio));
            }
        }
    }

    static TemporaryFolder* folder_;
    static SyntheticModel* model_;
};

TemporaryFolder* TinyModelTest::folder_ = nullptr;
SyntheticModel* TinyModelTest::model_ = nullptr;

TEST_F(TinyModelTest, PromptAndDecodeStepsMatchTheReference)
{
    // Under one chunk; whole chunks; a padded tail chunk with several attention windows; a long
    // utterance.
    const Case cases[] = {
        {57, InstructionSet::avx2, 1},
        {200, InstructionSet::portable, 1},
        {450, InstructionSet::avx2, 3},
        {450, InstructionSet::portable, 2},
        {130, InstructionSet::avx512, 3},
        {300, InstructionSet::avxVnni, 1},
        // A context past the first page of the key/value cache.
        {2000, InstructionSet::avx512, 2},
        {300, InstructionSet::amx, 2},
    };
    expectMatchesReference(folder_->path(), *model_, cases, 4);
}

// Query heads sharing a key/value head that fill whole groups of the output projection: a decode
// step puts each key/value head's attention together, and lays it out for that projection, on the
// thread finishing its last range of positions, rather than all heads at once.
TEST_F(TinyModelTest, DecodeStepsMatchTheReferenceWhenHeadsFillWholeGroups)
{
    ModelShape shape = ModelShape::tiny();
    shape.groupSize = 32;
    ASSERT_EQ(shape.heads / shape.kvHeads * shape.headDim % shape.groupSize, 0);
    TemporaryFolder folder;
    SyntheticModel written(shape, seed);
    written.write(folder.path());
    // Contexts of a few ranges of positions per key/value head, on four threads and on one.
    const Case cases[] = {{1000, InstructionSet::avx512, 3}, {450, InstructionSet::avx2, 2}, {1000, InstructionSet::portable, 1}};
    expectMatchesReference(folder.path(), written, cases, 4);
    expectMatchesReference(folder.path(), written, std::span(cases).first(1), 1);
}

TEST_F(TinyModelTest, AFileWithItsOwnOutputHeadUsesIt)
{
    TemporaryFolder folder;
    SyntheticModel untied(ModelShape::tiny(), seed);
    untied.addSeparateHead();
    untied.write(folder.path());
    QwenAsrModel model(folder.path(), std::make_shared<ThreadPool>(2), std::make_shared<ScratchMemory>(), {});
    const AudioFeatures features = randomFeatures(120);
    const ReferenceSpeechModel reference(untied);
    const std::vector<int32_t> ids = model.promptTokenIds(features.audioTokenCount, "", "English");
    auto cache = model.newCache();
    expectClose(model.forward(ids, &features, *cache), reference.logits(ids, reference.encode(features.values, 120)));
}

TEST_F(TinyModelTest, RuntimeLoadsAPackAndKeepsScratchWithinItsLimit)
{
    QwenAsrRuntime runtime(2);
    const auto model = runtime.load(folder_->path(), {});
    ASSERT_TRUE(model->hasTokenizer());
    const AudioFeatures features = model->audioFeatures(std::vector<float>(16000, 0.01f));
    EXPECT_EQ(features.frames, 100);
    EXPECT_EQ(features.audioTokenCount, 13);
    const auto ids = model->promptTokenIds(features.audioTokenCount, "", "Chinese");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 151676), 13);
    EXPECT_EQ(ids.back(), 151704);

    auto cache = model->newCache();
    runtime.setCacheLimit(std::size_t(64) << 20);
    const auto logits = model->forward(ids, &features, *cache);
    EXPECT_EQ(logits.size(), std::size_t(ModelShape::tiny().vocab));
    EXPECT_TRUE(std::all_of(logits.begin(), logits.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_GT(runtime.cachedBytes(), 0u);
    runtime.clearCache();
    EXPECT_EQ(runtime.cachedBytes(), 0u);
    runtime.setCacheLimit(0);
    model->forward(std::vector<int32_t>{42}, nullptr, *cache);
    EXPECT_EQ(runtime.cachedBytes(), 0u);

    EXPECT_EQ(model->decodeTokens(std::vector<int32_t>{72, 105, 151645}), "Hi");
}

TEST_F(TinyModelTest, MismatchedAudioAndPromptAreRefused)
{
    QwenAsrRuntime runtime(2);
    const auto model = runtime.load(folder_->path(), {});
    const AudioFeatures features = randomFeatures(100);
    auto cache = model->newCache();
    const auto tooMany = model->promptTokenIds(features.audioTokenCount + 1, "", "English");
    EXPECT_THROW(model->forward(tooMany, &features, *cache), std::invalid_argument);
    const auto tooFew = model->promptTokenIds(features.audioTokenCount - 1, "", "English");
    EXPECT_THROW(model->forward(tooFew, &features, *cache), std::invalid_argument);
    EXPECT_THROW(model->forward(std::vector<int32_t>{ModelShape::tiny().vocab}, nullptr, *cache), std::out_of_range);
}

TEST(QwenAsrRuntimeTest, BrokenPacksGiveErrorsNamingTheFile)
{
    struct Case {
        const char* what;
        std::function<void(SyntheticModel&)> breakModel;
        std::function<void(const std::filesystem::path&)> breakFiles;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"wrong shape",
         [](SyntheticModel& m) { m.setStored("model.layers.1.mlp.up_proj.scales", "BF16", {128, 3}); },
         nullptr,
         {"model.safetensors", "model.layers.1.mlp.up_proj.scales"}},
        {"unsupported dtype",
         [](SyntheticModel& m) { m.setStored("audio_tower.conv2d2.weight", "F64", {8, 3, 3, 8}); },
         nullptr,
         {"model.safetensors", "F64"}},
        {"4-bit codes",
         [](SyntheticModel& m) { m.setStored("model.layers.0.self_attn.k_proj.weight", "U32", {32, 8}); },
         nullptr,
         {"model.safetensors", "model.layers.0.self_attn.k_proj.weight", "4-bit"}},
        {"missing tensor", [](SyntheticModel& m) { m.remove("model.norm.weight"); }, nullptr,
         {"model.safetensors", "model.norm.weight"}},
        {"truncated weights", nullptr,
         [](const std::filesystem::path& dir) {
             std::filesystem::resize_file(dir / "model.safetensors", std::filesystem::file_size(dir / "model.safetensors") / 2);
         },
         {"model.safetensors"}},
        {"missing config", nullptr, [](const std::filesystem::path& dir) { std::filesystem::remove(dir / "config.json"); },
         {"config.json"}},
        {"template without audio", nullptr,
         [](const std::filesystem::path& dir) {
             std::ofstream(dir / "chat_template.json") << R"({"chat_template": "<|im_start|>system<|im_end|>assistant"})";
         },
         {"chat_template.json", "<|audio_start|>"}},
        {"template not a string", nullptr,
         [](const std::filesystem::path& dir) { std::ofstream(dir / "chat_template.json") << R"({"chat_template": 7})"; },
         {"chat_template.json", "chat_template"}},
        {"foreign end token", nullptr,
         [](const std::filesystem::path& dir) {
             std::ofstream(dir / "generation_config.json") << R"({"eos_token_id": [151645, 42]})";
         },
         {"generation_config.json", "42"}},
        {"malformed generation config", nullptr,
         [](const std::filesystem::path& dir) { std::ofstream(dir / "generation_config.json") << "{\"eos"; },
         {"generation_config.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        SyntheticModel model(ModelShape::tiny(), seed);
        if (c.breakModel)
            c.breakModel(model);
        model.write(folder.path());
        if (c.breakFiles)
            c.breakFiles(folder.path());
        QwenAsrRuntime runtime(1);
        try {
            runtime.load(folder.path(), {});
            ADD_FAILURE() << "loaded a broken pack";
        } catch (const LoadError& error) {
            for (const auto& text : c.mentions)
                EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
        }
    }
}

TEST(QwenAsrRuntimeTest, StoppedLoadIsAbandoned)
{
    TemporaryFolder folder;
    SyntheticModel(ModelShape::tiny(), seed).write(folder.path());
    std::stop_source stop;
    stop.request_stop();
    QwenAsrRuntime runtime(1);
    EXPECT_THROW(runtime.load(folder.path(), stop.get_token()), LoadError);
}

} // namespace
} // namespace murvel::asr
