#pragma once

#include "asr/ModelConfig.h"
#include "asr/Tokenizer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murvel::asr {

// Token ids of the transcription prompt: system turn with the context, user turn holding the audio
// placeholders, then the assistant turn, forced to a language when one is given.
class PromptBuilder {
public:
    // Checks that the tokenizer knows the chat tokens and agrees with the config's audio token ids
    // (LoadError naming tokenizer_config.json otherwise).
    PromptBuilder(const Tokenizer& tokenizer, const ModelConfig& config);

    // `language` empty lets the model name the language itself; otherwise it is normalised ("english" ->
    // "English") and must be supported (std::invalid_argument otherwise).
    std::vector<int32_t> build(int audioTokenCount, std::string_view context, std::string_view language) const;

    static std::string normalisedLanguage(std::string_view language);

private:
    int32_t requiredId(std::string_view token) const;

    const Tokenizer& tokenizer_;
    std::vector<std::string> supportedLanguages_;
    int32_t imStart_;
    int32_t imEnd_;
    int32_t audioStart_;
    int32_t audioPad_;
    int32_t audioEnd_;
    int32_t asrText_;
};

} // namespace murvel::asr
