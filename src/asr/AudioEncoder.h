#pragma once

#include "asr/MatrixKernels.h"
#include "asr/ModelConfig.h"
#include "asr/ScratchMemory.h"
#include "asr/WeightLoader.h"

#include <vector>

namespace murvel::asr {

// The audio tower: three stride-2 convolutions over 100-frame chunks, per-chunk sinusoidal
// positions, transformer layers attending within fixed windows, and the projection to the
// decoder's width.
class AudioEncoder {
public:
    AudioEncoder(const AudioEncoderConfig& config, const WeightLoader& weights);

    // `mel` is [melBins][frames]; the result is [tokens][outputDim], one row per audio token.
    std::vector<float> encode(const float* mel, int frames, const MatrixKernels& kernels, ScratchMemory& scratch) const;

    // Output rows a chunk of `frames` frames yields.
    static int tokensOfChunk(int frames);

private:
    struct Conv {
        WeightMatrix weight; // [out][3·3·in]
        std::vector<float> bias;
    };
    struct Layer {
        std::vector<float> attentionNormWeight, attentionNormBias;
        WeightMatrix query, key, value, output;
        std::vector<float> queryBias, keyBias, valueBias, outputBias;
        std::vector<float> feedForwardNormWeight, feedForwardNormBias;
        WeightMatrix up, down;
        std::vector<float> upBias, downBias;
    };

    int chunkFrames() const { return config_.nWindow * 2; }
    // Runs one convolution with GELU: input [height][width][channels] -> [⌈height/2⌉][⌈width/2⌉][out].
    std::vector<float> convolve(const std::vector<float>& input, int height, int width, int channels,
                                const Conv& conv, const MatrixKernels& kernels, ScratchMemory& scratch) const;
    // The convolution stack's features of one chunk, flattened per time step: rows of channels·frequencies.
    void chunkFeatures(const float* mel, int frames, int start, int width, int validRows, float* rows,
                       const MatrixKernels& kernels, ScratchMemory& scratch) const;
    void runLayer(const Layer& layer, float* hidden, int tokens, int window, const MatrixKernels& kernels,
                  ScratchMemory& scratch) const;
    void attend(const float* q, const float* k, const float* v, int tokens, int window, float* out,
                const MatrixKernels& kernels) const;

    AudioEncoderConfig config_;
    Conv conv1_, conv2_, conv3_;
    int convFrequencies_ = 0; // mel bins left after the three convolutions
    WeightMatrix convOut_;
    std::vector<Layer> layers_;
    std::vector<float> postNormWeight_, postNormBias_;
    WeightMatrix projection1_, projection2_;
    std::vector<float> projection1Bias_, projection2Bias_;
};

} // namespace murvel::asr
