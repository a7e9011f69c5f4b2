#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murvel::asr {

// Audio features of one utterance, ready for the model's first forward step.
struct AudioFeatures {
    std::vector<float> values;   // log-mel features, layout owned by the model
    std::vector<uint8_t> mask;   // 1 for every valid frame
    int frames = 0;
    int audioTokenCount = 0;     // audio placeholders the prompt must hold
};

// The key/value cache of every decoder layer, updated in place by forward steps.
class DecoderCache {
public:
    virtual ~DecoderCache() = default;
};

// A loaded speech model: weights, configuration and tokenizer. Not thread-safe: one caller at a time.
class SpeechModel {
public:
    virtual ~SpeechModel() = default;

    // Absent tokenizer means the model cannot be used.
    virtual bool hasTokenizer() const = 0;

    virtual AudioFeatures audioFeatures(std::span<const float> samples) const = 0;

    // The prompt: one audio placeholder per audio token, ending where the transcript begins.
    virtual std::vector<int32_t> promptTokenIds(int audioTokenCount, std::string_view context,
                                                std::string_view language) const = 0;

    virtual std::unique_ptr<DecoderCache> newCache() const = 0;

    // Runs the decoder over `tokenIds` and answers the logits of the last position (one per
    // vocabulary entry). `audio` is given on the first step only; its features are placed at the
    // audio placeholders.
    virtual std::vector<float> forward(std::span<const int32_t> tokenIds, const AudioFeatures* audio,
                                       DecoderCache& cache) = 0;

    // Token ids to UTF-8 text; invalid byte sequences become U+FFFD.
    virtual std::string decodeTokens(std::span<const int32_t> ids) const = 0;
};

} // namespace murvel::asr
