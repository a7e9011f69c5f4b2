#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace murvel::asr {

struct AudioEncoderConfig {
    int numMelBins = 0;
    int dModel = 0;
    int encoderLayers = 0;
    int encoderAttentionHeads = 0;
    int encoderFfnDim = 0;
    int downsampleHiddenSize = 0;
    int outputDim = 0;
    int nWindow = 0;
    int nWindowInfer = 0;
    int convChunksize = 0;
    int maxSourcePositions = 0;
    std::string activationFunction;
    bool scaleEmbedding = false;

    int headDim() const { return dModel / encoderAttentionHeads; }
};

struct TextDecoderConfig {
    int hiddenSize = 0;
    int intermediateSize = 0;
    int numHiddenLayers = 0;
    int numAttentionHeads = 0;
    int numKeyValueHeads = 0;
    int headDim = 0;
    std::string hiddenAct;
    double rmsNormEps = 0;
    double ropeTheta = 0;
    std::vector<int> mropeSection; // empty when the config has none; has no effect on positions
    int maxPositionEmbeddings = 0;
    int vocabSize = 0;
    bool tieWordEmbeddings = true;
    bool attentionBias = false;
};

// The quantisation entry; absent means every weight is stored as floats.
struct QuantizationConfig {
    bool present = false;
    int groupSize = 0;
    int bits = 0;
    std::string mode;
};

// config.json of a voice pack: the nested thinker configuration and the quantisation entry. Loading checks
// every value the runtime relies on and throws LoadError naming config.json.
struct ModelConfig {
    AudioEncoderConfig audio;
    TextDecoderConfig text;
    QuantizationConfig quantization;
    int32_t audioTokenId = 0;
    int32_t audioStartTokenId = 0;
    int32_t audioEndTokenId = 0;
    std::string dtype;                           // thinker_config.dtype, e.g. "bfloat16"
    std::vector<std::string> supportedLanguages; // support_languages, in file order

    static ModelConfig load(const std::filesystem::path& file);
    static ModelConfig parse(std::string_view json, std::string fileName = "config.json");
};

} // namespace murvel::asr
