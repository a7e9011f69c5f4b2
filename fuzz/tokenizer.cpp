// vocab.json, NUL, merges.txt, NUL, tokenizer_config.json: loaded with and without the model's vocabulary
// size, then a text with added tokens encoded and decoded.
#include "FuzzInput.h"

#include "asr/SpeechModelRuntime.h"
#include "asr/Tokenizer.h"

#include <optional>

using namespace murvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto input = fuzz::parts(fuzz::text(data, size), 3);
    for (const std::optional<int32_t> vocabularySize : {std::optional<int32_t>(), std::optional<int32_t>(151936)}) {
        try {
            auto added = asr::Tokenizer::parseAddedTokens(input[2]);
            const auto tokenizer = asr::Tokenizer::fromData(input[0], input[1], std::move(added), vocabularySize);
            FUZZ_CHECK(!vocabularySize || tokenizer.idLimit() <= *vocabularySize);
            const auto ids = tokenizer.encode("<|im_start|>system\nHello, 世界 \xff<|im_end|>");
            for (const int32_t id : ids)
                FUZZ_CHECK(id >= 0 && id < tokenizer.idLimit());
            tokenizer.decode(ids, true);
        } catch (const asr::LoadError&) {
        }
    }
    return 0;
}
