#include "AsrTestFiles.h"

#include "asr/ModelConfig.h"
#include "asr/SpeechModelRuntime.h"

#include <gmock/gmock.h>

namespace murvel::asr {
namespace {

using namespace ::testing;
using namespace murvel::asr::testfiles;

std::string lightConfig()
{
    return readFile(testDataFolder() / "config-0.6b.json");
}

std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(ModelConfigTest, ReadsTheNestedConfigurationWithItsQuantisation)
{
    TemporaryFolder folder;
    const auto config = ModelConfig::load(folder.write("config.json", lightConfig()));

    EXPECT_EQ(config.audio.numMelBins, 128);
    EXPECT_EQ(config.audio.dModel, 896);
    EXPECT_EQ(config.audio.encoderLayers, 18);
    EXPECT_EQ(config.audio.encoderAttentionHeads, 14);
    EXPECT_EQ(config.audio.headDim(), 64);
    EXPECT_EQ(config.audio.encoderFfnDim, 3584);
    EXPECT_EQ(config.audio.downsampleHiddenSize, 480);
    EXPECT_EQ(config.audio.outputDim, 1024);
    EXPECT_EQ(config.audio.nWindow, 50);
    EXPECT_EQ(config.audio.nWindowInfer, 800);
    EXPECT_EQ(config.audio.convChunksize, 500);
    EXPECT_EQ(config.audio.maxSourcePositions, 1500);

    EXPECT_EQ(config.text.hiddenSize, 1024);
    EXPECT_EQ(config.text.intermediateSize, 3072);
    EXPECT_EQ(config.text.numHiddenLayers, 28);
    EXPECT_EQ(config.text.numAttentionHeads, 16);
    EXPECT_EQ(config.text.numKeyValueHeads, 8);
    EXPECT_EQ(config.text.headDim, 128);
    EXPECT_DOUBLE_EQ(config.text.rmsNormEps, 1e-6);
    EXPECT_DOUBLE_EQ(config.text.ropeTheta, 1e6);
    EXPECT_EQ(config.text.mropeSection, (std::vector<int>{24, 20, 20}));
    EXPECT_EQ(config.text.maxPositionEmbeddings, 65536);
    EXPECT_EQ(config.text.vocabSize, 151936);
    EXPECT_TRUE(config.text.tieWordEmbeddings);

    EXPECT_TRUE(config.quantization.present);
    EXPECT_EQ(config.quantization.bits, 8);
    EXPECT_EQ(config.quantization.groupSize, 64);
    EXPECT_EQ(config.quantization.mode, "affine");

    EXPECT_EQ(config.audioTokenId, 151676);
    EXPECT_EQ(config.audioStartTokenId, 151669);
    EXPECT_EQ(config.audioEndTokenId, 151670);
    EXPECT_EQ(config.dtype, "bfloat16");
    ASSERT_EQ(config.supportedLanguages.size(), 30u);
    EXPECT_EQ(config.supportedLanguages.front(), "Chinese");
    EXPECT_EQ(config.supportedLanguages.back(), "Macedonian");
}

TEST(ModelConfigTest, OlderQuantisationEntriesMeanAffineAndNoEntryMeansFloats)
{
    const auto older = ModelConfig::parse(
        replaced(lightConfig(), R"("quantization": {"bits": 8, "group_size": 64, "mode": "affine"})",
                 R"("quantization": {"bits": 8, "group_size": 64, "model.layers.0.mlp.down_proj": {"bits": 8, "group_size": 64}})"));
    EXPECT_EQ(older.quantization.mode, "affine");

    const auto floats = ModelConfig::parse(
        replaced(lightConfig(), R"("quantization": {"bits": 8, "group_size": 64, "mode": "affine"},)", ""));
    EXPECT_FALSE(floats.quantization.present);
}

TEST(ModelConfigTest, RejectsConfigsTheRuntimeCannotRun)
{
    struct Case {
        std::string_view from;
        std::string_view to;
        std::string_view reason;
    };
    const std::vector<Case> cases{
        {R"("head_dim": 128,)", "", "text_config.head_dim is missing"},
        {R"("hidden_size": 1024,)", R"("hidden_size": "1024",)", "text_config.hidden_size is not an integer"},
        {R"("num_key_value_heads": 8)", R"("num_key_value_heads": 6)", "not a multiple of num_key_value_heads"},
        {R"("encoder_attention_heads": 14)", R"("encoder_attention_heads": 15)", "not a multiple of encoder_attention_heads"},
        {R"("num_hidden_layers": 28)", R"("num_hidden_layers": 0)", "num_hidden_layers must be a positive integer"},
        {R"("num_mel_bins": 128)", R"("num_mel_bins": 80)", "num_mel_bins must be 128"},
        {R"("output_dim": 1024)", R"("output_dim": 2048)", "output_dim differs from text_config.hidden_size"},
        {R"("bits": 8, "group_size": 64, "mode": "affine"})", R"("bits": 4, "group_size": 64, "mode": "affine"})", "bits 4 is not supported"},
        {R"("bits": 8, "group_size": 64, "mode": "affine"})", R"("bits": 8, "group_size": 64, "mode": "mxfp4"})", "mode mxfp4 is not supported"},
        {R"("bits": 8, "group_size": 64, "mode": "affine"})", R"("bits": 8, "group_size": 64, "lm": {"bits": 4}})", "overrides the bit width"},
        {R"("audio_token_id": 151676)", R"("audio_token_id": 151936)", "audio_token_id lies outside the vocabulary"},
        {R"("thinker_config": {)", R"("thinker": {)", "thinker_config is missing"},
        {R"("audio_config": {)", R"("audio_config": 7, "unused": {)", "thinker_config.audio_config is not an object"},
        {R"("hidden_act": "silu")", R"("hidden_act": "gelu")", "hidden_act must be silu"},
        {R"("rope_theta": 1000000,)", "", "rope_theta is missing"},
        {R"("n_window": 50)", R"("n_window": 2147483647)", "audio_config.n_window must be a positive integer up to"},
        {R"("vocab_size": 151936)", R"("vocab_size": 1e300)", "text_config.vocab_size is not an integer"},
        {R"("num_attention_heads": 16)", R"("num_attention_heads": 65536)",
         "text_config.num_attention_heads * head_dim is larger than"},
        {R"("transformers_version": "4.57.6")", R"("transformers_version": "4.57.6",)", "malformed JSON"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.reason);
        const std::string text = replaced(lightConfig(), bad.from, bad.to);
        EXPECT_THAT([&] { ModelConfig::parse(text); },
                    ThrowsMessage<LoadError>(AllOf(StartsWith("config.json: "), HasSubstr(bad.reason))));
    }
}

TEST(ModelConfigTest, AMissingFileIsNamed)
{
    TemporaryFolder folder;
    EXPECT_THAT([&] { ModelConfig::load(folder.path() / "config.json"); },
                ThrowsMessage<LoadError>(StartsWith("config.json: cannot open")));
}

} // namespace
} // namespace murvel::asr
