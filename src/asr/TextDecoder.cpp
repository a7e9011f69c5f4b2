#include "asr/TextDecoder.h"

#include "asr/CeilDiv.h"
#include "asr/SpeechModelRuntime.h"
#include "asr/VectorMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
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
    if (rows == 1) {
        std::vector<float> logits = decodeOne(hidden, cache, kernels, rotation.data());
        cache.advance(1);
        return logits;
    }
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

// The working state of one decode step, shared by the tasks of its phases.
struct TextDecoder::Step {
    Step(float* hidden, KeyValueCache& cache, const MatrixKernels& kernels, const float* rotation,
         const TextDecoderConfig& config, int vocabulary)
        : hidden(hidden), cache(cache), kernels(kernels), rotation(rotation), normed(config.hiddenSize),
          q(std::size_t(config.numAttentionHeads) * config.headDim),
          k(std::size_t(config.numKeyValueHeads) * config.headDim), v(k.size()), attention(q.size()),
          projected(normed.size()), gate(std::size_t(config.intermediateSize)), up(gate.size()),
          rangesDone(std::make_unique<std::atomic<int>[]>(config.numKeyValueHeads))
    {
        // Sized in place by a task of the first phase: zeroing them here held up every thread.
        logits.reserve(std::size_t(vocabulary));
    }

    float* hidden;
    KeyValueCache& cache;
    const MatrixKernels& kernels;
    const float* rotation;
    // The normalised hidden state laid out for the products reading it; the attention for the
    // output projection; the gates for the down projection.
    MatrixKernels::Operand input, attended, gated;
    std::vector<float> normed, q, k, v, attention, projected, gate, up, logits;
    // Attention is shared out in position ranges of every key/value head.
    int positionRanges = 1, positionsPerRange = 1;
    std::vector<float> partials; // [query head][range][headDim + 2]
    // Ranges of each key/value head attended so far, over all layers: the task bringing it to a
    // multiple of positionRanges finished the head's last range of its layer.
    std::unique_ptr<std::atomic<int>[]> rangesDone;
};

std::vector<float> TextDecoder::decodeOne(float* hidden, KeyValueCache& cache, const MatrixKernels& kernels,
                                          const float* rotation) const
{
    Step step(hidden, cache, kernels, rotation, config_, head_.rows());
    // Two ranges per thread at most, none much shorter than a few dozen positions.
    const int visible = cache.length() + 1;
    const int threads = int(kernels.pool().size());
    step.positionRanges = std::clamp(2 * threads / config_.numKeyValueHeads, 1, std::max(1, visible / 32));
    step.positionsPerRange = ceilDiv(visible, step.positionRanges);
    step.positionRanges = ceilDiv(visible, step.positionsPerRange);
    step.partials.resize(std::size_t(config_.numAttentionHeads) * step.positionRanges * (config_.headDim + 2));
    // The first layer's input is laid out here; every later one by the phase before it closing.
    prepareLayer(step, 0);
    PhasedJob job;
    for (int i = 0; i < int(layers_.size()); ++i)
        addLayerPhases(job, step, i);
    addProductPhase(job, step, {{&head_, step.logits.data()}}, 4);
    job.run(kernels.pool());
    return std::move(step.logits);
}

void TextDecoder::prepareInput(Step& step, const std::vector<float>& norm, const WeightMatrix& first) const
{
    vectormath::rmsNorm(step.hidden, norm.data(), float(config_.rmsNormEps), config_.hiddenSize, step.normed.data());
    step.kernels.prepare(step.normed.data(), first, step.input);
}

void TextDecoder::prepareLayer(Step& step, int index) const
{
    const Layer& layer = layers_[index];
    prepareInput(step, layer.inputNorm, layer.query);
    step.kernels.beginOperand(layer.output, step.attended);
}

void TextDecoder::addLayerPhases(PhasedJob& job, Step& step, int index) const
{
    const Layer& layer = layers_[index];
    const int headDim = config_.headDim;

    // Each thread prepares the heads it has just computed and files keys and values in the cache.
    const int position = step.cache.length();
    const auto finishHeads = [this, &step, &layer, index, headDim, position](std::size_t product, int r0, int r1) {
        // One thread makes room for the logits while the others stream weights; the storage
        // reserved for them stays where it is.
        if (index == 0 && product == 0 && r0 == 0)
            step.logits.resize(std::size_t(head_.rows()));
        for (int h = r0 / headDim; h < r1 / headDim; ++h) {
            const std::size_t at = std::size_t(h) * headDim;
            if (product == 0) {
                prepareHead(step.q.data() + at, layer.queryNorm, step.rotation);
            } else if (product == 1) {
                prepareHead(step.k.data() + at, layer.keyNorm, step.rotation);
                vectormath::toHalves(step.k.data() + at, headDim, step.cache.key(index, h, position));
            } else {
                vectormath::toHalves(step.v.data() + at, headDim, step.cache.value(index, h, position));
            }
        }
    };
    addProductPhase(job, step,
                    {{&layer.query, step.q.data()}, {&layer.key, step.k.data()}, {&layer.value, step.v.data()}},
                    headDim, finishHeads);
    addAttentionPhase(job, step, index);
    const auto addToHidden = [&step](std::size_t, int r0, int r1) {
        vectormath::add(step.hidden + r0, step.projected.data() + r0, r1 - r0);
    };
    addProductPhase(job, step, {{&layer.output, step.projected.data()}}, 4, addToHidden, &step.attended,
                    [this, &step, &layer] {
                        prepareInput(step, layer.postAttentionNorm, layer.gate);
                        step.kernels.beginOperand(layer.down, step.gated);
                    });
    // Each range of gates is laid out for the down projection by the thread that computed it, so
    // its ranges end on the down projection's groups.
    const int gateAlignment = layer.down.format() == WeightFormat::affine8 ? std::lcm(4, layer.down.groupSize()) : 4;
    addProductPhase(job, step, {{&layer.gate, step.gate.data(), &layer.up, step.up.data()}}, gateAlignment,
                    [&step](std::size_t, int r0, int r1) {
                        vectormath::siluGate(step.gate.data() + r0, step.up.data() + r0, r1 - r0);
                        step.kernels.layOut(step.gate.data(), step.gated, r0, r1);
                    });
    // Closes with the input of the next layer, or of the output head after the last.
    const bool last = index + 1 == int(layers_.size());
    addProductPhase(job, step, {{&layer.down, step.projected.data()}}, 4, addToHidden, &step.gated,
                    [this, &step, index, last] {
                        if (last)
                            prepareInput(step, finalNorm_, head_);
                        else
                            prepareLayer(step, index + 1);
                    });
}

void TextDecoder::addAttentionPhase(PhasedJob& job, Step& step, int index) const
{
    const Layer& layer = layers_[index];
    const int groupHeads = config_.numAttentionHeads / config_.numKeyValueHeads;
    const std::size_t partialSize = std::size_t(config_.headDim) + 2;
    const std::size_t headStride = std::size_t(step.positionRanges) * partialSize;
    struct Range {
        int kvHead, index, from, to;
    };
    const auto rangeOf = [&step](std::size_t task) {
        const int range = int(task) % step.positionRanges;
        const int from = range * step.positionsPerRange;
        return Range{int(task) / step.positionRanges, range, from,
                     std::min(step.cache.length() + 1, from + step.positionsPerRange)};
    };
    // The heads of a key/value head are put together and laid out by the thread finishing its last
    // range, where they fill whole groups of the output projection; otherwise once all are done.
    const int headsWidth = groupHeads * config_.headDim;
    const bool byHead = layer.output.format() != WeightFormat::affine8 || headsWidth % layer.output.groupSize() == 0;
    const auto finishHeads = [this, &step, groupHeads, headStride, headsWidth](int kvHead, bool layOut) {
        for (int h = kvHead * groupHeads; h < (kvHead + 1) * groupHeads; ++h)
            combinePartials(step.partials.data() + h * headStride, step.positionRanges,
                            step.attention.data() + std::size_t(h) * config_.headDim);
        if (layOut)
            step.kernels.layOut(step.attention.data(), step.attended, kvHead * headsWidth, (kvHead + 1) * headsWidth);
    };
    job.add(
        std::size_t(config_.numKeyValueHeads) * step.positionRanges,
        [this, &step, index, groupHeads, partialSize, headStride, rangeOf, finishHeads, byHead](std::size_t task) {
            const Range r = rangeOf(task);
            float* partial = step.partials.data() + r.kvHead * groupHeads * headStride + r.index * partialSize;
            attendPositions(index, step.q.data(), r.kvHead, r.from, r.to, step.cache, partial, headStride);
            // Acquire and release: the last range sees the partial results of the others.
            if ((step.rangesDone[r.kvHead].fetch_add(1, std::memory_order_acq_rel) + 1) % step.positionRanges == 0)
                finishHeads(r.kvHead, byHead);
        },
        [this, &step, index, rangeOf](std::size_t task, int part) {
            const Range r = rangeOf(task);
            return prefetchPositions(index, r.kvHead, r.from, r.to, step.cache, part);
        },
        byHead ? PhasedJob::Close{} : [this, &step] {
            step.kernels.layOut(step.attention.data(), step.attended, 0, config_.numAttentionHeads * config_.headDim);
        });
}

bool TextDecoder::prefetchPositions(int layer, int kvHead, int from, int to, KeyValueCache& cache, int part) const
{
    constexpr int positionsPerPart = 4;
    const int first = from + part * positionsPerPart;
    const int last = std::min(to, first + positionsPerPart);
    for (int position = first; position < last; ++position)
        for (const uint16_t* row : {cache.key(layer, kvHead, position), cache.value(layer, kvHead, position)})
            for (int i = 0; i < config_.headDim; i += 32)
                __builtin_prefetch(row + i, 0, 2);
    return last < to;
}

void TextDecoder::addProductPhase(PhasedJob& job, Step& step, std::vector<Product> products, int alignment,
                                  std::function<void(std::size_t product, int r0, int r1)> finished,
                                  const MatrixKernels::Operand* input, PhasedJob::Close close) const
{
    if (!input)
        input = &step.input;
    struct Range {
        std::size_t product;
        int r0, r1;
    };
    // A paired matrix is computed by the same tasks: it makes them longer, not more numerous.
    int totalRows = 0;
    for (const Product& p : products)
        totalRows += p.weights->rows();
    const int chunk = step.kernels.rowsPerTask(totalRows, alignment);
    auto ranges = std::make_shared<std::vector<Range>>();
    for (std::size_t i = 0; i < products.size(); ++i)
        for (int r0 = 0; r0 < products[i].weights->rows(); r0 += chunk)
            ranges->push_back({i, r0, std::min(products[i].weights->rows(), r0 + chunk)});
    auto shared = std::make_shared<const std::vector<Product>>(std::move(products));
    job.add(
        ranges->size(),
        [&step, input, ranges, shared, finished = std::move(finished)](std::size_t task) {
            const Range& range = (*ranges)[task];
            const Product& p = (*shared)[range.product];
            step.kernels.multiplyRows(*input, *p.weights, range.r0, range.r1, p.out);
            if (p.paired)
                step.kernels.multiplyRows(*input, *p.paired, range.r0, range.r1, p.pairedOut);
            if (finished)
                finished(range.product, range.r0, range.r1);
        },
        [ranges, shared](std::size_t task, int part) {
            const Range& range = (*ranges)[task];
            const Product& p = (*shared)[range.product];
            bool more = MatrixKernels::prefetchRows(*p.weights, range.r0, range.r1, part);
            if (p.paired)
                more = MatrixKernels::prefetchRows(*p.paired, range.r0, range.r1, part) || more;
            return more;
        },
        std::move(close));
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
    kernels.multiply(normed.data(), rows, width, layer.query, nullptr, q.data(), qWidth);
    kernels.multiply(normed.data(), rows, width, layer.key, nullptr, k.data(), kvWidth);
    kernels.multiply(normed.data(), rows, width, layer.value, nullptr, v.data(), kvWidth);
    prepareHeads(q.data(), rows, config_.numAttentionHeads, layer.queryNorm, rotation, kernels.pool());
    prepareHeads(k.data(), rows, config_.numKeyValueHeads, layer.keyNorm, rotation, kernels.pool());
    for (int h = 0; h < config_.numKeyValueHeads; ++h)
        for (int r = 0; r < rows; ++r) {
            const std::size_t from = std::size_t(r) * kvWidth + h * headDim;
            vectormath::toHalves(k.data() + from, headDim, cache.key(index, h, first + r));
            vectormath::toHalves(v.data() + from, headDim, cache.value(index, h, first + r));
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
    auto up = scratch.take(std::size_t(rows) * inner);
    kernels.multiply(normed.data(), rows, width, layer.gate, nullptr, gate.data(), inner);
    kernels.multiply(normed.data(), rows, width, layer.up, nullptr, up.data(), inner);
    // Row by row across the pool: a long prompt has millions of gates.
    kernels.pool().run(std::size_t(rows), [&](std::size_t r) {
        vectormath::siluGate(gate.data() + r * inner, up.data() + r * inner, inner);
    });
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
    const int kvHeads = config_.numKeyValueHeads;
    // One task per key/value head and row: the query heads sharing it read each key and value once.
    kernels.pool().run(std::size_t(rows) * kvHeads, [&](std::size_t task) {
        attendHead(layer, q, int(task / kvHeads), int(task % kvHeads), cache, out);
    });
}

void TextDecoder::attendPositions(int layer, const float* q, int kvHead, int from, int to, KeyValueCache& cache,
                                  float* partial, std::size_t headStride) const
{
    const int groupHeads = config_.numAttentionHeads / config_.numKeyValueHeads;
    const int headDim = config_.headDim;
    const int count = to - from;
    thread_local std::vector<float> scores; // [group head][position]
    thread_local std::vector<float> sums;   // [group head][headDim]
    scores.resize(std::size_t(groupHeads) * count);
    sums.assign(std::size_t(groupHeads) * headDim, 0.0f);
    scoreKeys(layer, kvHead, q + std::size_t(kvHead) * groupHeads * headDim, from, to, cache, scores.data());
    for (int g = 0; g < groupHeads; ++g) {
        float* weights = scores.data() + std::size_t(g) * count;
        const float largest = *std::max_element(weights, weights + count);
        float* result = partial + g * headStride;
        result[headDim] = largest;
        result[headDim + 1] = vectormath::exponentials(weights, count, largest);
    }
    weighValues(layer, kvHead, scores.data(), from, to, cache, sums.data());
    for (int g = 0; g < groupHeads; ++g)
        std::copy_n(sums.data() + std::size_t(g) * headDim, headDim, partial + g * headStride);
}

void TextDecoder::scoreKeys(int layer, int kvHead, const float* queries, int from, int to, KeyValueCache& cache,
                            float* scores) const
{
    const int groupHeads = config_.numAttentionHeads / config_.numKeyValueHeads;
    const float scale = 1.0f / std::sqrt(float(config_.headDim));
    for (int start = from; start < to;) {
        const int end = std::min(to, KeyValueCache::pageEnd(start));
        vectormath::dotEach(queries, groupHeads, cache.key(layer, kvHead, start), end - start, config_.headDim, scale,
                            scores + (start - from), std::size_t(to - from));
        start = end;
    }
}

void TextDecoder::weighValues(int layer, int kvHead, const float* weights, int from, int to, KeyValueCache& cache,
                              float* out) const
{
    const int groupHeads = config_.numAttentionHeads / config_.numKeyValueHeads;
    for (int start = from; start < to;) {
        const int end = std::min(to, KeyValueCache::pageEnd(start));
        vectormath::addWeighted(out, groupHeads, cache.value(layer, kvHead, start), weights + (start - from),
                                std::size_t(to - from), end - start, config_.headDim);
        start = end;
    }
}

void TextDecoder::combinePartials(const float* partials, int parts, float* out) const
{
    const int headDim = config_.headDim;
    const std::size_t size = std::size_t(headDim) + 2;
    float largest = partials[headDim];
    for (int p = 1; p < parts; ++p)
        largest = std::max(largest, partials[p * size + headDim]);
    std::fill(out, out + headDim, 0.0f);
    float sum = 0;
    for (int p = 0; p < parts; ++p) {
        const float weight = std::exp(partials[p * size + headDim] - largest);
        sum += weight * partials[p * size + headDim + 1];
        vectormath::addScaled(out, partials + p * size, weight, headDim);
    }
    for (int i = 0; i < headDim; ++i)
        out[i] /= sum;
}

void TextDecoder::attendHead(int layer, const float* q, int r, int kvHead, KeyValueCache& cache, float* out) const
{
    const int heads = config_.numAttentionHeads;
    const int groupHeads = heads / config_.numKeyValueHeads;
    const int headDim = config_.headDim;
    const int visible = cache.length() + r + 1; // causal: keys up to this row's own position
    const std::size_t firstHead = std::size_t(r) * heads + std::size_t(kvHead) * groupHeads;
    thread_local std::vector<float> weights; // [group head][position]
    weights.resize(std::size_t(groupHeads) * visible);
    scoreKeys(layer, kvHead, q + firstHead * headDim, 0, visible, cache, weights.data());
    for (int g = 0; g < groupHeads; ++g)
        vectormath::softmax(weights.data() + std::size_t(g) * visible, visible);
    float* result = out + firstHead * headDim;
    std::fill(result, result + std::size_t(groupHeads) * headDim, 0.0f);
    weighValues(layer, kvHead, weights.data(), 0, visible, cache, result);
}

} // namespace murvel::asr
