#pragma once

#include "asr/KeyValueCache.h"
#include "asr/MatrixKernels.h"
#include "asr/ModelConfig.h"
#include "asr/ScratchMemory.h"
#include "asr/WeightLoader.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace murvel::asr {

// The Qwen3 decoder: pre-norm layers with grouped-query attention over rotated, normalised
// queries and keys, a SwiGLU feed-forward block, and the output head (the token embedding unless
// the file has its own).
class TextDecoder {
public:
    TextDecoder(const TextDecoderConfig& config, const WeightLoader& weights);

    int hiddenSize() const { return config_.hiddenSize; }
    std::unique_ptr<KeyValueCache> newCache() const;

    // [ids][hidden]; throws std::out_of_range for an id outside the vocabulary.
    std::vector<float> embed(std::span<const int32_t> ids) const;

    // Runs `rows` positions of `hidden` ([rows][hidden], changed in place) after those already in
    // the cache and answers the logits of the last one.
    std::vector<float> forward(float* hidden, int rows, KeyValueCache& cache, const MatrixKernels& kernels,
                               ScratchMemory& scratch) const;

private:
    struct Layer {
        std::vector<float> inputNorm, postAttentionNorm, queryNorm, keyNorm;
        WeightMatrix query, key, value, output, gate, up, down;
    };

    void runLayer(int index, float* hidden, int rows, KeyValueCache& cache, const MatrixKernels& kernels,
                  ScratchMemory& scratch, const float* rotation) const;
    // [rows][headDim]: the cosines then the sines of each position's rotation angles.
    void rotationTable(int firstPosition, int rows, float* table) const;
    // Normalises and rotates each head of `rows` rows of q or k, in place, by the angles of
    // rotationTable.
    // RMS-normalises each head of `rows` rows and rotates it to its position.
    void prepareHeads(float* x, int rows, int heads, const std::vector<float>& norm, const float* rotation,
                      ThreadPool& pool) const;
    void prepareHead(float* head, const std::vector<float>& norm, const float* rotation) const;
    void attend(int layer, const float* q, int rows, KeyValueCache& cache, float* out,
                const MatrixKernels& kernels) const;

    TextDecoderConfig config_;
    WeightMatrix embedding_;
    WeightMatrix head_;
    std::vector<float> finalNorm_;
    std::vector<Layer> layers_;
    std::vector<double> inverseFrequencies_;
};

} // namespace murvel::asr
