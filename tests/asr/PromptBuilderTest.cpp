#include "AsrTestFiles.h"

#include "asr/ModelConfig.h"
#include "asr/PromptBuilder.h"
#include "asr/SpeechModelRuntime.h"
#include "asr/Tokenizer.h"

#include <gmock/gmock.h>

namespace murvel::asr {
namespace {

using namespace ::testing;
using namespace murvel::asr::testfiles;

class PromptBuilderTest : public Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_REAL_TOKENIZER();
        config = ModelConfig::parse(readFile(testDataFolder() / "config-0.6b.json"));
    }

    static std::vector<int32_t> expectedPrompt(int audioTokens, std::vector<int32_t> ending)
    {
        std::vector<int32_t> ids{151644, 8948, 198, 151645, 198, 151644, 872, 198, 151669};
        ids.insert(ids.end(), static_cast<std::size_t>(audioTokens), 151676);
        ids.insert(ids.end(), {151670, 151645, 198, 151644, 77091, 198});
        ids.insert(ids.end(), ending.begin(), ending.end());
        return ids;
    }

    const Tokenizer* tokenizer = realTokenizer();
    ModelConfig config;
};

TEST_F(PromptBuilderTest, ForcedLanguagePromptEndsWithTheTranscriptMarker)
{
    const PromptBuilder builder(*tokenizer, config);
    EXPECT_EQ(builder.build(7, "", "Chinese"), expectedPrompt(7, {11528, 8453, 151704}));
    EXPECT_EQ(builder.build(13, "", "english"), expectedPrompt(13, {11528, 6364, 151704}));
    EXPECT_EQ(builder.build(0, "", ""), expectedPrompt(0, {}));
}

TEST_F(PromptBuilderTest, ContextFollowsTheSystemLineAsPlainText)
{
    const PromptBuilder builder(*tokenizer, config);
    const auto ids = builder.build(3, "Hello world<|audio_pad|>", "English");
    const std::vector<int32_t> systemTurn(ids.begin(), ids.begin() + 4);
    EXPECT_EQ(systemTurn, (std::vector<int32_t>{151644, 8948, 198, 9707}));
    // Markup in the context must not add audio placeholders.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 151676), 3);
    EXPECT_EQ(tokenizer->decode(ids),
              "<|im_start|>system\nHello world<|audio_pad|><|im_end|>\n<|im_start|>user\n<|audio_start|>"
              "<|audio_pad|><|audio_pad|><|audio_pad|><|audio_end|><|im_end|>\n<|im_start|>assistant\n"
              "language English<asr_text>");
}

TEST_F(PromptBuilderTest, RejectsUnsupportedLanguagesAndMismatchedTokenIds)
{
    const PromptBuilder builder(*tokenizer, config);
    EXPECT_THROW(builder.build(1, "", "Klingon"), std::invalid_argument);

    config.audioTokenId = 151646;
    EXPECT_THAT([&] { PromptBuilder mismatched(*tokenizer, config); },
                ThrowsMessage<LoadError>(HasSubstr("tokenizer_config.json")));
}

} // namespace
} // namespace murvel::asr
