#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murvel::asr {

// A token matched literally before byte-level splitting (<|im_start|>, <asr_text>, ...).
struct AddedToken {
    int32_t id = 0;
    std::string content;
    bool special = false; // special tokens can be left out of decoded text
};

// Byte-level BPE as Qwen2 models use it. Thread-safe after construction.
class Tokenizer {
public:
    static constexpr std::string_view vocabFileName = "vocab.json";
    static constexpr std::string_view mergesFileName = "merges.txt";
    static constexpr std::string_view configFileName = "tokenizer_config.json";

    // Reads vocab.json, merges.txt and the added tokens of tokenizer_config.json; LoadError names the file.
    // Every id must lie below `vocabularySize` (the model's), or without it below the number of vocabulary
    // entries and added tokens together.
    static Tokenizer load(const std::filesystem::path& directory, std::optional<int32_t> vocabularySize = std::nullopt);
    // `vocabJson`, `mergesText` and `addedTokens` as read from the files above.
    static Tokenizer fromData(std::string_view vocabJson, std::string_view mergesText,
                              std::vector<AddedToken> addedTokens,
                              std::optional<int32_t> vocabularySize = std::nullopt);
    // The added tokens of a tokenizer_config.json text.
    static std::vector<AddedToken> parseAddedTokens(std::string_view configJson,
                                                    std::string fileName = std::string(configFileName));

    Tokenizer(Tokenizer&&) noexcept;
    Tokenizer& operator=(Tokenizer&&) noexcept;
    ~Tokenizer();

    // Added tokens in `text` become their ids.
    std::vector<int32_t> encode(std::string_view text) const;
    // Treats `text` as plain text: added-token strings inside it are split like any other text.
    std::vector<int32_t> encodeOrdinary(std::string_view text) const;
    // Invalid UTF-8 becomes U+FFFD; unknown ids are skipped.
    std::string decode(std::span<const int32_t> ids, bool skipSpecialTokens = false) const;

    // Id of a vocabulary entry or added token, by its exact text.
    std::optional<int32_t> tokenId(std::string_view token) const;
    // One past the largest id.
    int32_t idLimit() const;

private:
    struct State;
    explicit Tokenizer(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

} // namespace murvel::asr
