#include "asr/Tokenizer.h"

#include "asr/JsonDocument.h"
#include "asr/SpeechModelRuntime.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace murvel::asr {

namespace {

// Pre-tokenisation: contractions, letter runs with one leading non-letter, single digits, punctuation runs,
// line breaks, and whitespace that is not followed by a word.
constexpr std::string_view splitPattern =
    R"((?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}| ?[^\s\p{L}\p{N}]+[\r\n]*|\s*[\r\n]+|\s+(?!\S)|\s+)";

// A word-cache bound: enough for any dictation session, small enough to never matter for memory.
constexpr std::size_t maxCachedWords = 65536;

void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xc0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xe0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    }
}

// Length of the valid UTF-8 sequence at `bytes[0]`, or the length of its longest valid prefix as a negative
// number (at least -1) when it is invalid: each such maximal prefix becomes one U+FFFD.
int utf8SequenceLength(std::string_view bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    int length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= bytes.size())
            return -i;
        const uint8_t next = byte(static_cast<std::size_t>(i));
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf))
            return -i;
    }
    return length;
}

void appendWithReplacement(std::string& out, std::string_view bytes)
{
    while (!bytes.empty()) {
        const int length = utf8SequenceLength(bytes);
        if (length > 0) {
            out.append(bytes.substr(0, static_cast<std::size_t>(length)));
            bytes.remove_prefix(static_cast<std::size_t>(length));
        } else {
            out += "\xef\xbf\xbd";
            bytes.remove_prefix(static_cast<std::size_t>(-length));
        }
    }
}

// GPT-2's reversible map of bytes to printable characters.
std::array<char32_t, 256> byteToCodePoint()
{
    std::array<char32_t, 256> table{};
    char32_t next = 256;
    for (int b = 0; b < 256; ++b) {
        const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
        table[static_cast<std::size_t>(b)] = printable ? static_cast<char32_t>(b) : next++;
    }
    return table;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

std::string toNfc(std::string_view text)
{
    if (isAscii(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Invalid UTF-8 becomes U+FFFD here, so the split pattern always sees valid text.
    const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString normalised = U_SUCCESS(status) ? nfc->normalize(source, status) : source;
    std::string result;
    (U_SUCCESS(status) ? normalised : source).toUTF8String(result);
    return result;
}

uint64_t pairKey(int32_t left, int32_t right)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(left)) << 32) | static_cast<uint32_t>(right);
}

struct Merge {
    int32_t rank;
    int32_t merged;
};

// Lets the vocabulary be searched with string views, without building a string per lookup.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct PatternDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};

} // namespace

struct Tokenizer::State {
    std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>> vocabulary;
    std::vector<std::string> tokenText; // by id; empty for unused ids
    std::vector<AddedToken> addedTokens;
    std::vector<int8_t> addedKind;      // by id: 0 regular, 1 added, 2 special
    std::unordered_map<uint64_t, Merge> merges;
    std::array<std::string, 256> byteText;
    std::unordered_map<char32_t, uint8_t> codePointToByte;
    std::array<int32_t, 256> byteId{};
    std::unique_ptr<pcre2_code, PatternDeleter> pattern;

    mutable std::mutex cacheMutex;
    mutable std::unordered_map<std::string, std::vector<int32_t>> wordCache;

    void encodePiece(std::string_view piece, std::vector<int32_t>& out) const;
    std::vector<int32_t> bytePairs(std::string_view piece) const;
    void encodePlain(std::string_view text, std::vector<int32_t>& out) const;
    const AddedToken* earliestAddedToken(std::string_view text, std::size_t& position) const;
};

std::vector<int32_t> Tokenizer::State::bytePairs(std::string_view piece) const
{
    std::vector<int32_t> parts;
    parts.reserve(piece.size());
    for (const char c : piece)
        parts.push_back(byteId[static_cast<uint8_t>(c)]);
    while (parts.size() > 1) {
        int32_t bestRank = std::numeric_limits<int32_t>::max();
        const Merge* best = nullptr;
        uint64_t bestKey = 0;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const auto found = merges.find(pairKey(parts[i], parts[i + 1]));
            if (found != merges.end() && found->second.rank < bestRank) {
                bestRank = found->second.rank;
                best = &found->second;
                bestKey = found->first;
            }
        }
        if (best == nullptr)
            break;
        std::vector<int32_t> merged;
        merged.reserve(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i + 1 < parts.size() && pairKey(parts[i], parts[i + 1]) == bestKey) {
                merged.push_back(best->merged);
                ++i;
            } else {
                merged.push_back(parts[i]);
            }
        }
        parts = std::move(merged);
    }
    return parts;
}

void Tokenizer::State::encodePiece(std::string_view piece, std::vector<int32_t>& out) const
{
    const std::string key(piece);
    {
        std::lock_guard lock(cacheMutex);
        if (const auto found = wordCache.find(key); found != wordCache.end()) {
            out.insert(out.end(), found->second.begin(), found->second.end());
            return;
        }
    }
    auto ids = bytePairs(piece);
    out.insert(out.end(), ids.begin(), ids.end());
    std::lock_guard lock(cacheMutex);
    if (wordCache.size() >= maxCachedWords)
        wordCache.clear();
    wordCache.emplace(key, std::move(ids));
}

void Tokenizer::State::encodePlain(std::string_view text, std::vector<int32_t>& out) const
{
    const std::string normalised = toNfc(text);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(normalised.data());
    const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
        pcre2_match_data_create_from_pattern(pattern.get(), nullptr), &pcre2_match_data_free);
    std::size_t offset = 0;
    // The text is valid UTF-8 here (ASCII, or re-encoded by ICU); PCRE2's own check of the whole subject on
    // every call would make splitting quadratic.
    while (offset < normalised.size()) {
        const int found = pcre2_match(pattern.get(), subject, normalised.size(), offset, PCRE2_NO_UTF_CHECK, match.get(), nullptr);
        const PCRE2_SIZE* range = pcre2_get_ovector_pointer(match.get());
        const std::size_t begin = found > 0 ? range[0] : normalised.size();
        const std::size_t end = found > 0 ? range[1] : normalised.size();
        if (begin > offset) // text the pattern skipped stays a piece of its own
            encodePiece(std::string_view(normalised).substr(offset, begin - offset), out);
        if (end > begin)
            encodePiece(std::string_view(normalised).substr(begin, end - begin), out);
        offset = std::max(end, begin + 1);
    }
}

const AddedToken* Tokenizer::State::earliestAddedToken(std::string_view text, std::size_t& position) const
{
    const AddedToken* best = nullptr;
    position = std::string_view::npos;
    for (const auto& token : addedTokens) {
        const std::size_t at = text.find(token.content);
        if (at == std::string_view::npos)
            continue;
        if (at < position || (at == position && token.content.size() > best->content.size())) {
            best = &token;
            position = at;
        }
    }
    return best;
}

Tokenizer::Tokenizer(std::unique_ptr<State> state)
    : state_(std::move(state))
{
}

Tokenizer::Tokenizer(Tokenizer&&) noexcept = default;
Tokenizer& Tokenizer::operator=(Tokenizer&&) noexcept = default;
Tokenizer::~Tokenizer() = default;

Tokenizer Tokenizer::load(const std::filesystem::path& directory, std::optional<int32_t> vocabularySize)
{
    const auto vocab = JsonDocument::readText(directory / vocabFileName);
    const auto merges = JsonDocument::readText(directory / mergesFileName);
    auto added = parseAddedTokens(JsonDocument::readText(directory / configFileName));
    return fromData(vocab, merges, std::move(added), vocabularySize);
}

std::vector<AddedToken> Tokenizer::parseAddedTokens(std::string_view configJson, std::string fileName)
{
    const auto document = JsonDocument::parse(configJson, std::move(fileName));
    const auto root = document.object(document.root(), "");
    std::vector<AddedToken> tokens;
    if (!document.member(root, "added_tokens_decoder"))
        return tokens;
    for (const auto entry : document.objectMember(root, "added_tokens_decoder", "")) {
        const std::string key(entry.key);
        const auto token = document.object(entry.value, "added_tokens_decoder." + key);
        AddedToken added;
        std::size_t used = 0;
        long long id = -1;
        try {
            id = std::stoll(key, &used);
        } catch (const std::exception&) {
        }
        if (used != key.size() || id < 0 || id >= std::numeric_limits<int32_t>::max())
            document.fail("added_tokens_decoder key " + key + " is not a token id");
        added.id = static_cast<int32_t>(id);
        added.content = std::string(document.string(token, "content", "added_tokens_decoder." + key));
        if (added.content.empty())
            document.fail("added_tokens_decoder." + key + " has empty content");
        added.special = document.optionalBool(token, "special", "added_tokens_decoder." + key).value_or(false);
        tokens.push_back(std::move(added));
    }
    return tokens;
}

Tokenizer Tokenizer::fromData(std::string_view vocabJson, std::string_view mergesText,
                              std::vector<AddedToken> addedTokens, std::optional<int32_t> vocabularySize)
{
    auto state = std::make_unique<State>();

    const auto document = JsonDocument::parse(vocabJson, std::string(vocabFileName));
    const auto entries = document.object(document.root(), "");
    // The id table is sized by the largest id: bounding ids by what the files hold keeps it small.
    const int64_t idBound = vocabularySize.value_or(static_cast<int64_t>(entries.size() + addedTokens.size()));
    int32_t limit = 0;
    state->vocabulary.reserve(entries.size());
    for (const auto entry : entries) {
        int64_t id = 0;
        if (entry.value.get_int64().get(id) != simdjson::SUCCESS || id < 0 || id >= idBound)
            document.fail("entry " + std::string(entry.key) + " has an invalid id");
        state->vocabulary.emplace(std::string(entry.key), static_cast<int32_t>(id));
        limit = std::max(limit, static_cast<int32_t>(id) + 1);
    }
    for (const auto& token : addedTokens) {
        if (token.id < 0 || token.id >= idBound)
            throw LoadError(std::string(configFileName) + ": added token id " + std::to_string(token.id)
                            + " lies outside the vocabulary of " + std::to_string(idBound) + " tokens");
        limit = std::max(limit, token.id + 1);
    }
    state->tokenText.resize(static_cast<std::size_t>(limit));
    state->addedKind.assign(static_cast<std::size_t>(limit), 0);
    for (const auto& [text, id] : state->vocabulary)
        state->tokenText[static_cast<std::size_t>(id)] = text;
    for (const auto& token : addedTokens) {
        state->tokenText[static_cast<std::size_t>(token.id)] = token.content;
        state->addedKind[static_cast<std::size_t>(token.id)] = token.special ? 2 : 1;
    }
    state->addedTokens = std::move(addedTokens);

    const auto table = byteToCodePoint();
    for (int b = 0; b < 256; ++b) {
        auto& text = state->byteText[static_cast<std::size_t>(b)];
        appendUtf8(text, table[static_cast<std::size_t>(b)]);
        state->codePointToByte.emplace(table[static_cast<std::size_t>(b)], static_cast<uint8_t>(b));
        const auto found = state->vocabulary.find(text);
        if (found == state->vocabulary.end())
            throw LoadError(std::string(vocabFileName) + ": no token for byte " + std::to_string(b));
        state->byteId[static_cast<std::size_t>(b)] = found->second;
    }

    int32_t rank = 0;
    std::size_t lineNumber = 0;
    std::string joined;
    state->merges.reserve(static_cast<std::size_t>(std::count(mergesText.begin(), mergesText.end(), '\n')) + 1);
    std::size_t start = 0;
    while (start < mergesText.size()) {
        std::size_t end = mergesText.find('\n', start);
        if (end == std::string_view::npos)
            end = mergesText.size();
        std::string_view line = mergesText.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || (lineNumber == 1 && line.starts_with("#version:")))
            continue;
        const std::size_t space = line.find(' ');
        const auto fail = [&](std::string_view what) {
            throw LoadError(std::string(mergesFileName) + ": line " + std::to_string(lineNumber) + " " + std::string(what));
        };
        if (space == std::string_view::npos || line.find(' ', space + 1) != std::string_view::npos)
            fail("is not a pair of tokens");
        joined.assign(line.substr(0, space)).append(line.substr(space + 1));
        const auto left = state->vocabulary.find(line.substr(0, space));
        const auto right = state->vocabulary.find(line.substr(space + 1));
        const auto merged = state->vocabulary.find(joined);
        if (left == state->vocabulary.end() || right == state->vocabulary.end() || merged == state->vocabulary.end())
            fail("names a token missing from vocab.json");
        state->merges.emplace(pairKey(left->second, right->second), Merge{rank++, merged->second});
    }

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    state->pattern.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(splitPattern.data()), splitPattern.size(),
                                       PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK, &errorCode, &errorOffset, nullptr));
    if (!state->pattern)
        throw std::logic_error("tokenizer split pattern does not compile");
    pcre2_jit_compile(state->pattern.get(), PCRE2_JIT_COMPLETE);
    return Tokenizer(std::move(state));
}

std::vector<int32_t> Tokenizer::encode(std::string_view text) const
{
    std::vector<int32_t> ids;
    while (!text.empty()) {
        std::size_t position = 0;
        const AddedToken* token = state_->earliestAddedToken(text, position);
        if (token == nullptr) {
            state_->encodePlain(text, ids);
            break;
        }
        if (position > 0)
            state_->encodePlain(text.substr(0, position), ids);
        ids.push_back(token->id);
        text.remove_prefix(position + token->content.size());
    }
    return ids;
}

std::vector<int32_t> Tokenizer::encodeOrdinary(std::string_view text) const
{
    std::vector<int32_t> ids;
    state_->encodePlain(text, ids);
    return ids;
}

std::string Tokenizer::decode(std::span<const int32_t> ids, bool skipSpecialTokens) const
{
    std::string text;
    std::string pendingBytes;
    const auto flush = [&] {
        appendWithReplacement(text, pendingBytes);
        pendingBytes.clear();
    };
    for (const int32_t id : ids) {
        if (id < 0 || id >= idLimit())
            continue;
        const auto index = static_cast<std::size_t>(id);
        const std::string& token = state_->tokenText[index];
        if (state_->addedKind[index] != 0) {
            flush();
            if (state_->addedKind[index] == 1 || !skipSpecialTokens)
                text += token;
            continue;
        }
        icu::UnicodeString characters = icu::UnicodeString::fromUTF8(token);
        for (int32_t i = 0; i < characters.length(); i = characters.moveIndex32(i, 1)) {
            const auto found = state_->codePointToByte.find(static_cast<char32_t>(characters.char32At(i)));
            if (found != state_->codePointToByte.end())
                pendingBytes += static_cast<char>(found->second);
        }
    }
    flush();
    return text;
}

std::optional<int32_t> Tokenizer::tokenId(std::string_view token) const
{
    for (const auto& added : state_->addedTokens)
        if (added.content == token)
            return added.id;
    const auto found = state_->vocabulary.find(token);
    if (found == state_->vocabulary.end())
        return std::nullopt;
    return found->second;
}

int32_t Tokenizer::idLimit() const
{
    return static_cast<int32_t>(state_->tokenText.size());
}

} // namespace murvel::asr
