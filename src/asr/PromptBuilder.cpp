#include "asr/PromptBuilder.h"

#include "asr/SpeechModelRuntime.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace murvel::asr {

PromptBuilder::PromptBuilder(const Tokenizer& tokenizer, const ModelConfig& config)
    : tokenizer_(tokenizer)
    , supportedLanguages_(config.supportedLanguages)
    , imStart_(requiredId("<|im_start|>"))
    , imEnd_(requiredId("<|im_end|>"))
    , audioStart_(requiredId("<|audio_start|>"))
    , audioPad_(requiredId("<|audio_pad|>"))
    , audioEnd_(requiredId("<|audio_end|>"))
    , asrText_(requiredId("<asr_text>"))
{
    if (audioStart_ != config.audioStartTokenId || audioPad_ != config.audioTokenId
        || audioEnd_ != config.audioEndTokenId)
        throw LoadError(std::string(Tokenizer::configFileName) + ": audio token ids differ from config.json");
}

int32_t PromptBuilder::requiredId(std::string_view token) const
{
    const auto id = tokenizer_.tokenId(token);
    if (!id)
        throw LoadError(std::string(Tokenizer::configFileName) + ": token " + std::string(token) + " is missing");
    return *id;
}

std::string PromptBuilder::normalisedLanguage(std::string_view language)
{
    std::string result(language);
    for (std::size_t i = 0; i < result.size(); ++i) {
        const auto c = static_cast<unsigned char>(result[i]);
        result[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return result;
}

std::vector<int32_t> PromptBuilder::build(int audioTokenCount, std::string_view context,
                                          std::string_view language) const
{
    const auto append = [](std::vector<int32_t>& ids, const std::vector<int32_t>& more) {
        ids.insert(ids.end(), more.begin(), more.end());
    };
    std::vector<int32_t> ids{imStart_};
    // The context is the user's text: token markup inside it stays plain text.
    append(ids, tokenizer_.encodeOrdinary("system\n" + std::string(context)));
    ids.push_back(imEnd_);
    append(ids, tokenizer_.encodeOrdinary("\n"));
    ids.push_back(imStart_);
    append(ids, tokenizer_.encodeOrdinary("user\n"));
    ids.push_back(audioStart_);
    ids.insert(ids.end(), static_cast<std::size_t>(std::max(audioTokenCount, 0)), audioPad_);
    ids.push_back(audioEnd_);
    ids.push_back(imEnd_);
    append(ids, tokenizer_.encodeOrdinary("\n"));
    ids.push_back(imStart_);
    if (language.empty()) {
        append(ids, tokenizer_.encodeOrdinary("assistant\n"));
        return ids;
    }
    const std::string name = normalisedLanguage(language);
    if (!supportedLanguages_.empty()
        && std::find(supportedLanguages_.begin(), supportedLanguages_.end(), name) == supportedLanguages_.end())
        throw std::invalid_argument("unsupported language " + name);
    append(ids, tokenizer_.encodeOrdinary("assistant\nlanguage " + name));
    ids.push_back(asrText_);
    return ids;
}

} // namespace murvel::asr
