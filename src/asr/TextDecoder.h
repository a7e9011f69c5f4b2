#pragma once

#include "asr/KeyValueCache.h"
#include "asr/MatrixKernels.h"
#include "asr/PhasedJob.h"
#include "asr/ModelConfig.h"
#include "asr/ScratchMemory.h"
#include "asr/WeightLoader.h"

#include <cstdint>
#include <functional>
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

    struct Step;
    // Rows of `weights` into `out`; a paired matrix of as many rows is computed over the same ranges.
    struct Product {
        const WeightMatrix* weights;
        float* out;
        const WeightMatrix* paired = nullptr;
        float* pairedOut = nullptr;
    };

    // One position after those in the cache, as a single job of phases: handing every product to
    // the pool on its own left the threads idle between them.
    std::vector<float> decodeOne(float* hidden, KeyValueCache& cache, const MatrixKernels& kernels,
                                 const float* rotation) const;
    // RMS-normalises the step's hidden state and lays it out as the input of `first` and the
    // products like it.
    void prepareInput(Step& step, const std::vector<float>& norm, const WeightMatrix& first) const;
    // The input of layer `index`, and the start of the layout its attention fills head by head.
    void prepareLayer(Step& step, int index) const;
    void addLayerPhases(PhasedJob& job, Step& step, int index) const;
    // Attention in position ranges of every key/value head; the ranges of each are put together by
    // the thread finishing the last of them.
    void addAttentionPhase(PhasedJob& job, Step& step, int index) const;
    // A phase computing the rows of `products` from `input` (the step's input when null) in ranges
    // aligned to `alignment` rows; `finished` is called with each product's index and range once
    // computed, and `close` once the phase is done.
    void addProductPhase(PhasedJob& job, Step& step, std::vector<Product> products, int alignment,
                         std::function<void(std::size_t product, int r0, int r1)> finished = {},
                         const MatrixKernels::Operand* input = nullptr, PhasedJob::Close close = {}) const;
    // One layer for several positions (a prompt).
    void runLayer(int index, float* hidden, int rows, KeyValueCache& cache, const MatrixKernels& kernels,
                  ScratchMemory& scratch, const float* rotation) const;
    // [rows][headDim]: the cosines then the sines of each position's rotation angles.
    void rotationTable(int firstPosition, int rows, float* table) const;
    // RMS-normalises each head of `rows` rows of q or k and rotates it to its position, in place,
    // by the angles of rotationTable.
    void prepareHeads(float* x, int rows, int heads, const std::vector<float>& norm, const float* rotation,
                      ThreadPool& pool) const;
    void prepareHead(float* head, const std::vector<float>& norm, const float* rotation) const;
    void attend(int layer, const float* q, int rows, KeyValueCache& cache, float* out,
                const MatrixKernels& kernels) const;
    // Attention of the one query row over positions [from, to) of key/value head `kvHead`, for
    // each query head sharing it: the values weighted by exp(score − largest score), then the
    // largest score and the sum of the weights; head g's headDim + 2 values at partial + g·headStride.
    void attendPositions(int layer, const float* q, int kvHead, int from, int to, KeyValueCache& cache,
                         float* partial, std::size_t headStride) const;
    // Asks memory for the part-th few keys and values of positions [from, to) of `kvHead`, for
    // a thread waiting to attend over them; false once every part has been asked for.
    bool prefetchPositions(int layer, int kvHead, int from, int to, KeyValueCache& cache, int part) const;
    // For each query head g sharing key/value head `kvHead` (queries + g·headDim):
    // scores[g·(to − from) + j] = query · key at position from + j, scaled, for positions [from, to).
    void scoreKeys(int layer, int kvHead, const float* queries, int from, int to, KeyValueCache& cache,
                   float* scores) const;
    // out + g·headDim += Σ weights[g·(to − from) + j] · value at position from + j, for each query
    // head g sharing `kvHead`, over positions [from, to).
    void weighValues(int layer, int kvHead, const float* weights, int from, int to, KeyValueCache& cache,
                     float* out) const;
    // The attention of one head from its partial results over `parts` position ranges.
    void combinePartials(const float* partials, int parts, float* out) const;
    // Attention of row r of q for the query heads sharing key/value head `kvHead`.
    void attendHead(int layer, const float* q, int r, int kvHead, KeyValueCache& cache, float* out) const;

    TextDecoderConfig config_;
    WeightMatrix embedding_;
    WeightMatrix head_;
    std::vector<float> finalNorm_;
    std::vector<Layer> layers_;
    std::vector<double> inverseFrequencies_;
};

} // namespace murvel::asr
