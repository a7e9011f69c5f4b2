// config.json, then the sizes the runtime derives from it, computed as the runtime computes them (in int,
// so an unchecked size overflows under the sanitizer).
#include "FuzzInput.h"

#include "asr/AudioEncoder.h"
#include "asr/ModelConfig.h"
#include "asr/SpeechModelRuntime.h"

using namespace murvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const auto config = asr::ModelConfig::parse(fuzz::text(data, size));
        const int chunk = config.audio.nWindow * 2;
        const int window = asr::AudioEncoder::tokensOfChunk(chunk) * (config.audio.nWindowInfer / chunk);
        const int queryWidth = config.text.numAttentionHeads * config.text.headDim;
        const int keyWidth = config.text.numKeyValueHeads * config.text.headDim;
        FUZZ_CHECK(window > 0 && queryWidth > 0 && keyWidth > 0 && config.audio.headDim() > 0);
        FUZZ_CHECK(config.audioTokenId < config.text.vocabSize);
    } catch (const asr::LoadError&) {
    }
    return 0;
}
