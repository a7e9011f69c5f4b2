#include "asr/GenerationFiles.h"

#include "asr/JsonDocument.h"
#include "asr/SpeechModelRuntime.h"

#include <array>
#include <string>
#include <string_view>

namespace murvel::asr {

namespace {

constexpr std::string_view templateFileName = "chat_template.json";
constexpr std::string_view generationFileName = "generation_config.json";

// The pieces of the shipped template that the rendered prompt reproduces.
constexpr std::array templateMarkers{"<|im_start|>", "<|im_end|>", "system", "assistant",
                                     "<|audio_start|>", "<|audio_pad|>", "<|audio_end|>"};

void checkTemplate(const std::filesystem::path& path)
{
    const JsonDocument document = JsonDocument::load(path);
    const std::string_view text =
        document.string(document.object(document.root(), ""), "chat_template", "");
    for (std::string_view marker : templateMarkers)
        if (text.find(marker) == std::string_view::npos)
            document.fail("the template has no \"" + std::string(marker) + "\", which the prompt relies on");
}

void checkEndTokens(const std::filesystem::path& path, const Tokenizer& tokenizer)
{
    const JsonDocument document = JsonDocument::load(path);
    const auto eos = document.member(document.object(document.root(), ""), "eos_token_id");
    if (!eos)
        return;
    const auto endsTranscription = [&](int64_t id) {
        return id == tokenizer.tokenId("<|im_end|>") || id == tokenizer.tokenId("<|endoftext|>");
    };
    const auto check = [&](simdjson::dom::element element) {
        int64_t id = 0;
        if (element.get_int64().get(id) != simdjson::SUCCESS)
            document.fail("eos_token_id must be a token id or a list of them");
        if (!endsTranscription(id))
            document.fail("eos_token_id " + std::to_string(id) + " is not <|im_end|> or <|endoftext|>");
    };
    simdjson::dom::array list;
    if (eos->get_array().get(list) == simdjson::SUCCESS) {
        for (simdjson::dom::element element : list)
            check(element);
    } else {
        check(*eos);
    }
}

} // namespace

void checkGenerationFiles(const std::filesystem::path& directory, const Tokenizer& tokenizer)
{
    if (std::filesystem::exists(directory / templateFileName))
        checkTemplate(directory / templateFileName);
    if (std::filesystem::exists(directory / generationFileName))
        checkEndTokens(directory / generationFileName, tokenizer);
}

} // namespace murvel::asr
