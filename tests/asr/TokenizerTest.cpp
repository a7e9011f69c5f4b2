#include "AsrTestFiles.h"

#include "asr/SpeechModelRuntime.h"
#include "asr/Tokenizer.h"

#include <gmock/gmock.h>

namespace murvel::asr {
namespace {

using namespace ::testing;
using namespace murvel::asr::testfiles;

// A vocabulary of the 256 byte tokens (id = byte) plus a few merged tokens.
std::string byteVocabulary(const std::vector<std::string>& extra)
{
    std::string json = "{";
    int next = 256;
    for (int b = 0; b < 256; ++b) {
        const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
        const char32_t codePoint = printable ? static_cast<char32_t>(b) : static_cast<char32_t>(next++);
        std::string text;
        if (codePoint < 0x80) {
            text = std::string(1, static_cast<char>(codePoint));
            if (text == "\"" || text == "\\")
                text = "\\" + text;
        } else {
            text += static_cast<char>(0xc0 | (codePoint >> 6));
            text += static_cast<char>(0x80 | (codePoint & 0x3f));
        }
        json += "\"" + text + "\":" + std::to_string(b) + ",";
    }
    for (std::size_t i = 0; i < extra.size(); ++i)
        json += "\"" + extra[i] + "\":" + std::to_string(256 + i) + ",";
    json.back() = '}';
    return json;
}

TEST(TokenizerTest, MergesApplyLowestRankFirst)
{
    const std::string vocabulary = byteVocabulary({"ab", "bc", "abc"});
    const auto bcFirst = Tokenizer::fromData(vocabulary, "#version: 0.2\nb c\na b\na bc\n", {});
    const auto abFirst = Tokenizer::fromData(vocabulary, "a b\nb c\na bc\n", {});

    EXPECT_EQ(bcFirst.encode("abc"), std::vector<int32_t>{258});
    EXPECT_EQ(abFirst.encode("abc"), (std::vector<int32_t>{256, 'c'}));
    EXPECT_EQ(abFirst.encode("abab"), (std::vector<int32_t>{256, 256}));
    EXPECT_EQ(abFirst.decode(std::vector<int32_t>{256, 'c'}), "abc");
}

TEST(TokenizerTest, AddedTokensAreMatchedWholeAndLongestFirst)
{
    const auto tokenizer = Tokenizer::fromData(byteVocabulary({}), "",
                                               {{300, "<x>", true}, {301, "<x>y", false}, {302, "<z>", false}}, 400);
    EXPECT_EQ(tokenizer.encode("a<x>y<x><z>"), (std::vector<int32_t>{'a', 301, 300, 302}));
    EXPECT_EQ(tokenizer.encodeOrdinary("<z>"), (std::vector<int32_t>{'<', 'z', '>'}));
    EXPECT_EQ(tokenizer.decode(std::vector<int32_t>{300, 'a', 302}, true), "a<z>");
    EXPECT_EQ(tokenizer.decode(std::vector<int32_t>{300, 'a', 302, 999, -1}), "<x>a<z>");
    EXPECT_EQ(tokenizer.tokenId("<x>y"), 301);
    EXPECT_EQ(tokenizer.idLimit(), 303);
}

TEST(TokenizerTest, RejectsDamagedFiles)
{
    struct Case {
        std::string vocabulary;
        std::string merges;
        std::string reason;
    };
    const std::vector<Case> cases{
        {byteVocabulary({"ab"}), "#version: 0.2\na b\nab\n", "merges.txt: line 3 is not a pair"},
        {byteVocabulary({"ab"}), "a b\na c\n", "merges.txt: line 2 names a token missing"},
        {R"({"a":0})", "", "vocab.json: no token for byte"},
        {R"({"a":-4})", "", "vocab.json: entry a has an invalid id"},
        {R"({"a":)", "", "vocab.json: malformed JSON"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.reason);
        EXPECT_THAT([&] { Tokenizer::fromData(bad.vocabulary, bad.merges, {}); },
                    ThrowsMessage<LoadError>(HasSubstr(bad.reason)));
    }
    EXPECT_THAT([] { Tokenizer::parseAddedTokens(R"({"added_tokens_decoder":{"x1":{"content":"<a>"}}})"); },
                ThrowsMessage<LoadError>(HasSubstr("tokenizer_config.json: added_tokens_decoder key x1")));
    TemporaryFolder folder;
    EXPECT_THAT([&] { Tokenizer::load(folder.path()); }, ThrowsMessage<LoadError>(StartsWith("vocab.json: cannot open")));
}

// The id table is sized by the largest id, so an id far beyond the vocabulary would cost memory, not just a
// wrong token.
TEST(TokenizerTest, RejectsIdsOutsideTheVocabulary)
{
    const std::string bytes = byteVocabulary({});
    const auto farAway = Tokenizer::parseAddedTokens(R"({"added_tokens_decoder":{"16777214":{"content":"<a>"}}})");
    EXPECT_THAT([&] { Tokenizer::fromData(bytes, "", farAway); },
                ThrowsMessage<LoadError>(StartsWith("tokenizer_config.json: added token id 16777214 lies outside")));
    EXPECT_THAT([&] { Tokenizer::fromData(bytes, "", farAway, 151936); },
                ThrowsMessage<LoadError>(StartsWith("tokenizer_config.json: added token id 16777214 lies outside")));
    EXPECT_THAT([&] { Tokenizer::fromData(byteVocabulary({"ab"}), "", {}, 256); },
                ThrowsMessage<LoadError>(StartsWith("vocab.json: entry ab has an invalid id")));
    EXPECT_THAT([&] { Tokenizer::fromData(bytes, "", {{257, "<b>", true}}); },
                ThrowsMessage<LoadError>(HasSubstr("added token id 257 lies outside the vocabulary of 257 tokens")));
    EXPECT_EQ(Tokenizer::fromData(bytes, "", {{256, "<b>", true}}).idLimit(), 257);
}

// The published Qwen vocabulary; ids checked against an independent byte-level BPE implementation.
class RealTokenizerTest : public Test {
protected:
    void SetUp() override { SKIP_WITHOUT_REAL_TOKENIZER(); }
    int32_t id(std::string_view token) const
    {
        const auto found = tokenizer->tokenId(token);
        EXPECT_TRUE(found.has_value()) << token;
        return found.value_or(-1);
    }

    const Tokenizer* tokenizer = realTokenizer();
};

TEST_F(RealTokenizerTest, EncodesLikeTheReferenceAndRoundTrips)
{
    struct Case {
        std::string text;
        std::vector<int32_t> ids;
    };
    const std::vector<Case> cases{
        {"Hello world", {9707, 1879}},
        {" Hello world", {21927, 1879}},
        {"language Chinese", {11528, 8453}},
        {"The quick brown fox jumps over the lazy dog.", {785, 3974, 13876, 38835, 34208, 916, 279, 15678, 5562, 13}},
        {"你好，世界！", {108386, 3837, 99489, 6313}},
        {"我今天去了北京。", {35946, 100644, 102149, 68990, 1773}},
        {"mixed 中文 and English 123", {56685, 72858, 16744, 323, 6364, 220, 16, 17, 18}},
        {"Price: 12345 dollars", {6972, 25, 220, 16, 17, 18, 19, 20, 11192}},
        {"2026年12月14日", {17, 15, 17, 21, 7948, 16, 17, 9754, 16, 19, 8903}},
        {"😀 emoji 👍🏽!", {141334, 42365, 61804, 235, 145375, 0}},
        {"don't STOP it's", {15007, 944, 45537, 432, 594}},
        {"line one\nline two\n\n  indented", {1056, 825, 198, 1056, 1378, 271, 220, 1257, 15864}},
        {"   trailing   ", {256, 27748, 262}},
        {"Ünïcödé ß", {52491, 77, 37572, 66, 2956, 128505, 1683, 253}},
        {"<|im_start|>user\nhi<|im_end|>", {151644, 872, 198, 6023, 151645}},
    };
    for (const auto& [text, ids] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tokenizer->encode(text), ids);
        EXPECT_EQ(tokenizer->decode(ids), text);
    }
}

TEST_F(RealTokenizerTest, NormalisesToComposedForm)
{
    const auto ids = tokenizer->encode("e\u0301cole cafe\u0301");
    EXPECT_EQ(ids, (std::vector<int32_t>{134670, 51950}));
    EXPECT_EQ(tokenizer->decode(ids), "\u00e9cole caf\u00e9");
}

TEST_F(RealTokenizerTest, DecodingReplacesInvalidUtf8)
{
    // Byte tokens: U+00E4 stands for byte E4, U+00B8 for B8 (E4 B8 starts a three-byte character), U+00FF for FF.
    const int32_t leadE4 = id("\u00e4");
    const int32_t continuationB8 = id("\u00b8");
    const int32_t byteFF = id("\u00ff");
    struct Case {
        std::vector<int32_t> ids;
        std::string text;
    };
    const std::vector<Case> cases{
        {{leadE4, continuationB8}, "\ufffd"},
        {{leadE4, id("A")}, "\ufffdA"},
        {{byteFF, byteFF}, "\ufffd\ufffd"},
        {{continuationB8, 9707}, "\ufffdHello"},
        {{leadE4, 151645, continuationB8}, "\ufffd<|im_end|>\ufffd"},
        {{61804}, " \ufffd"}, // a space and the first bytes of a thumbs-up emoji
    };
    for (const auto& [ids, text] : cases)
        EXPECT_EQ(tokenizer->decode(ids), text);
    EXPECT_EQ(tokenizer->decode(tokenizer->encode("a\xff")), "a\ufffd");
}

TEST_F(RealTokenizerTest, SkipsOnlySpecialTokensWhenAsked)
{
    const std::vector<int32_t> ids{151644, 77091, 198, 151704, 9707, 151645};
    EXPECT_EQ(tokenizer->decode(ids, true), "assistant\n<asr_text>Hello");
    EXPECT_EQ(tokenizer->decode(ids), "<|im_start|>assistant\n<asr_text>Hello<|im_end|>");
}

} // namespace
} // namespace murvel::asr
