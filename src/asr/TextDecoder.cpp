#include "asr/TextDecoder.h"

#include "asr/SpeechModelRuntime.h"
#include "asr/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace murvel::asr {

TextDecoder::TextDecoder(const TextDecoderConfig& config, const WeightLoader& weights) : config_(config)
{
    const int hidden = config.hiddenSize;
    const int headDim = config.headDim;
    embedding_ = weights.matrix("model.embed_tokens", config.vocabSize, hidden);
    // Converted files drop a tied head; a file that keeps its own head is used as it is.
    if (weights.has("lm_head.weight"))
        head_ = weights.matrix("lm_head", config.vocabSize, hidden);
    else if (config.tieWordEmbeddings)
        head_ = embedding_;
    else
        throw LoadError("model.safetensors: lm_head.weight is missing and config.json does not tie it to the embedding");
    finalNorm_ = weights.vector("model.norm.weight", hidden);

    const int qWidth = config.numAttentionHeads * headDim;
    const int kvWidth = config.numKeyValueHeads * headDim;
    for (int i = 0; i < config.numHiddenLayers; ++i) {
        const std::string p = "model.layers." + std::to_string(i) + ".";
        Layer layer;
        layer.inputNorm = weights.vector(p + "input_layernorm.weight", hidden);
        layer.postAttentionNorm = weights.vector(p + "post_attention_layernorm.weight", hidden);
        layer.queryNorm = weights.vector(p + "self_attn.q_norm.weight", headDim);
        layer.keyNorm = weights.vector(p + "self_attn.k_norm.weight", headDim);
        layer.query = weights.matrix(p + "self_attn.q_proj", qWidth, hidden);
        layer.key = weights.matrix(p + "self_attn.k_proj", kvWidth, hidden);
        layer.value = weights.matrix(p + "self_attn.v_proj", kvWidth, hidden);
        layer.output = weights.matrix(p + "self_attn.o_proj", hidden, qWidth);
        layer.gate = weights.matrix(p + "mlp.gate_proj", config.intermediateSize, hidden);
        layer.up = weights.matrix(p + "mlp.up_proj", config.intermediateSize, hidden);
        layer.down = weights.matrix(p + "mlp.down_proj", hidden, config.intermediateSize);
        layers_.push_back(std::move(layer));
    }
    for (int i = 0; i < headDim / 2; ++i)
        inverseFrequencies_.push_back(std::pow(config.ropeTheta, -2.0 * i / headDim));
}

std::unique_ptr<KeyValueCache> TextDecoder::newCache() const
{
    return std::make_unique<KeyValueCache>(config_.numHiddenLayers, config_.numKeyValueHeads, config_.headDim);
}

std::vector<float> TextDecoder::embed(std::span<const int32_t> ids) const
{
    const int hidden = config_.hiddenSize;
    std::vector<float> rows(ids.size() * hidden);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] < 0 || ids[i] >= embedding_.rows())
            throw std::out_of_range("token id " + std::to_string(ids[i]) + " is outside the vocabulary");
        embedding_.readRow(ids[i], 0, hidden, rows.data() + i * hidden);
    }
    return rows;
}

std::vector<float> TextDecoder::forward(float* hidden, int rows, KeyValueCache& cache, const MatrixKernels& kernels,
                                        ScratchMemory& scratch) const
{
    const int width = config_.hiddenSize;
    cache.reserve(rows);
    // Every layer rotates the same positions: the angles are worked out once per pass.
    auto rotation = scratch.take(std::size_t(rows) * config_.headDim);
    rotationTable(cache.length(), rows, rotation.data());
    for (int i = 0; i < int(layers_.size()); ++i)
        runLayer(i, hidden, rows, cache, kernels, scratch, rotation.data());
    cache.advance(rows);

    std::vector<float> last(width);
    vectormath::rmsNorm(hidden + std::size_t(rows - 1) * width, finalNorm_.data(), float(config_.rmsNormEps), width,
                        last.data());
    std::vector<float> logits(std::size_t(head_.rows()));
    kernels.multiply(last.data(), 1, width, head_, nullptr, logits.data(), head_.rows());
    return logits;
}

void TextDecoder::rotationTable(int firstPosition, int rows, float* table) const
{
    const int half = config_.headDim / 2;
    for (int r = 0; r < rows; ++r) {
        const double position = firstPosition + double(r);
        float* cosines = table + std::size_t(r) * config_.headDim;
        float* sines = cosines + half;
        for (int i = 0; i < half; ++i) {
            cosines[i] = float(std::cos(position * inverseFrequencies_[i]));
            sines[i] = float(std::sin(position * inverseFrequencies_[i]));
        }
    }
}

void TextDecoder::runLayer(int index, float* hidden, int rows, KeyValueCache& cache, const MatrixKernels& kernels,
                           ScratchMemory& scratch, const float* rotation) const
{
    const Layer& layer = layers_[index];
    const int width = config_.hiddenSize;
    const int headDim = config_.headDim;
    const int qWidth = config_.numAttentionHeads * headDim;
    const int kvWidth = config_.numKeyValueHeads * headDim;
    const float eps = float(config_.rmsNormEps);
    const int first = cache.length();

    auto normed = scratch.take(std::size_t(rows) * width);
    for (int r = 0; r < rows; ++r)
        vectormath::rmsNorm(hidden + std::size_t(r) * width, layer.inputNorm.data(), eps, width,
                            normed.data() + std::size_t(r) * width);
    auto q = scratch.take(std::size_t(rows) * qWidth);
    auto k = scratch.take(std::size_t(rows) * kvWidth);
    auto v = scratch.take(std::size_t(rows) * kvWidth);
    if (rows == 1) {
        // Each thread prepares the heads it has just computed and files keys and values in the
        // cache, rather than leaving that to one thread afterwards.
        const auto finishHeads = [&](const MatrixKernels::Product& product, int r0, int r1) {
            for (int h = r0 / headDim; h < r1 / headDim; ++h) {
                float* head = product.out + std::size_t(h) * headDim;
                if (product.out == q.data()) {
                    prepareHead(head, layer.queryNorm, rotation);
                } else if (product.out == k.data()) {
                    prepareHead(head, layer.keyNorm, rotation);
                    std::copy_n(head, headDim, cache.keys(index, h) + std::size_t(first) * headDim);
                } else {
                    std::copy_n(head, headDim, cache.values(index, h) + std::size_t(first) * headDim);
                }
            }
        };
        kernels.multiplyVectorByEach(normed.data(),
                                     {{&layer.query, nullptr, q.data()},
                                      {&layer.key, nullptr, k.data()},
                                      {&layer.value, nullptr, v.data()}},
                                     headDim, finishHeads);
    } else {
        kernels.multiply(normed.data(), rows, width, layer.query, nullptr, q.data(), qWidth);
        kernels.multiply(normed.data(), rows, width, layer.key, nullptr, k.data(), kvWidth);
        kernels.multiply(normed.data(), rows, width, layer.value, nullptr, v.data(), kvWidth);
        prepareHeads(q.data(), rows, config_.numAttentionHeads, layer.queryNorm, rotation, kernels.pool());
        prepareHeads(k.data(), rows, config_.numKeyValueHeads, layer.keyNorm, rotation, kernels.pool());
        for (int h = 0; h < config_.numKeyValueHeads; ++h)
            for (int r = 0; r < rows; ++r) {
                const std::size_t from = std::size_t(r) * kvWidth + h * headDim;
                std::copy_n(k.data() + from, headDim, cache.keys(index, h) + std::size_t(first + r) * headDim);
                std::copy_n(v.data() + from, headDim, cache.values(index, h) + std::size_t(first + r) * headDim);
            }
    }

    auto attention = scratch.take(std::size_t(rows) * qWidth);
    attend(index, q.data(), rows, cache, attention.data(), kernels);
    auto projected = scratch.take(std::size_t(rows) * width);
    kernels.multiply(attention.data(), rows, qWidth, layer.output, nullptr, projected.data(), width);
    vectormath::add(hidden, projected.data(), rows * width);

    for (int r = 0; r < rows; ++r)
        vectormath::rmsNorm(hidden + std::size_t(r) * width, layer.postAttentionNorm.data(), eps, width,
                            normed.data() + std::size_t(r) * width);
    const int inner = config_.intermediateSize;
    auto gate = scratch.take(std::size_t(rows) * inner);
    if (rows == 1) {
        kernels.multiplyVectorGated(normed.data(), layer.gate, layer.up, gate.data());
    } else {
        auto up = scratch.take(std::size_t(rows) * inner);
        kernels.multiply(normed.data(), rows, width, layer.gate, nullptr, gate.data(), inner);
        kernels.multiply(normed.data(), rows, width, layer.up, nullptr, up.data(), inner);
        // Row by row across the pool: a long prompt has millions of gates.
        kernels.pool().run(std::size_t(rows), [&](std::size_t r) {
            vectormath::siluGate(gate.data() + r * inner, up.data() + r * inner, inner);
        });
    }
    kernels.multiply(gate.data(), rows, inner, layer.down, nullptr, projected.data(), width);
    vectormath::add(hidden, projected.data(), rows * width);
}

void TextDecoder::prepareHeads(float* x, int rows, int heads, const std::vector<float>& norm, const float* rotation,
                               ThreadPool& pool) const
{
    const int headDim = config_.headDim;
    pool.run(std::size_t(rows), [&](std::size_t r) {
        for (int h = 0; h < heads; ++h)
            prepareHead(x + (r * heads + h) * headDim, norm, rotation + r * headDim);
    });
}

void TextDecoder::prepareHead(float* head, const std::vector<float>& norm, const float* rotation) const
{
    const int headDim = config_.headDim;
    const int half = headDim / 2;
    const float* cosines = rotation;
    const float* sines = cosines + half;
    thread_local std::vector<float> normed;
    normed.resize(std::size_t(headDim));
    vectormath::rmsNorm(head, norm.data(), float(config_.rmsNormEps), headDim, normed.data());
    // Rotates pairs (i, i + half), the "rotate half" layout.
    for (int i = 0; i < half; ++i) {
        head[i] = normed[i] * cosines[i] - normed[i + half] * sines[i];
        head[i + half] = normed[i + half] * cosines[i] + normed[i] * sines[i];
    }
}

void TextDecoder::attend(int layer, const float* q, int rows, KeyValueCache& cache, float* out,
                         const MatrixKernels& kernels) const
{
    const int heads = config_.numAttentionHeads;
    const int kvHeads = config_.numKeyValueHeads;
    const int groupSize = heads / kvHeads;
    const int headDim = config_.headDim;
    const int first = cache.length();
    const float scale = 1.0f / std::sqrt(float(headDim));
    // One task per key/value head and row: the query heads sharing it read each key and value once.
    kernels.pool().run(std::size_t(rows) * kvHeads, [&](std::size_t task) {
        const int r = int(task / kvHeads);
        const int kvHead = int(task % kvHeads);
        const int visible = first + r + 1; // causal: keys up to this row's own position
        const float* keys = cache.keys(layer, kvHead);
        const float* values = cache.values(layer, kvHead);
        const std::size_t firstHead = std::size_t(r) * heads + std::size_t(kvHead) * groupSize;
        const float* query = q + firstHead * headDim;
        float* result = out + firstHead * headDim;
        // [group head][position]
        std::vector<float> scores(std::size_t(groupSize) * visible);
        for (int j = 0; j < visible; ++j)
            for (int g = 0; g < groupSize; ++g)
                scores[std::size_t(g) * visible + j] =
                    vectormath::dot(query + std::size_t(g) * headDim, keys + std::size_t(j) * headDim, headDim) * scale;
        for (int g = 0; g < groupSize; ++g)
            vectormath::softmax(scores.data() + std::size_t(g) * visible, visible);
        std::fill(result, result + std::size_t(groupSize) * headDim, 0.0f);
        for (int j = 0; j < visible; ++j)
            for (int g = 0; g < groupSize; ++g)
                vectormath::addScaled(result + std::size_t(g) * headDim, values + std::size_t(j) * headDim,
                                      scores[std::size_t(g) * visible + j], headDim);
    });
}

} // namespace murvel::asr
