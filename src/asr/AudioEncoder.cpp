#include "asr/AudioEncoder.h"

#include "asr/CeilDiv.h"
#include "asr/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murvel::asr {

namespace {

constexpr float layerNormEps = 1e-5f;

int halved(int length)
{
    return (length + 1) / 2;
}

// GELU over a large array, split across the pool.
void geluInParallel(ThreadPool& pool, float* x, std::size_t n)
{
    constexpr std::size_t piece = 16384;
    pool.run((n + piece - 1) / piece, [&](std::size_t i) {
        vectormath::gelu(x + i * piece, long(std::min(piece, n - i * piece)));
    });
}

// [position][dims]: the first half sines, the second half cosines.
std::vector<float> sinusoids(int positions, int dims)
{
    const int half = dims / 2;
    const double step = std::log(10000.0) / (half - 1);
    std::vector<float> table(std::size_t(positions) * dims);
    for (int p = 0; p < positions; ++p)
        for (int i = 0; i < half; ++i) {
            const double angle = p * std::exp(-i * step);
            table[std::size_t(p) * dims + i] = float(std::sin(angle));
            table[std::size_t(p) * dims + half + i] = float(std::cos(angle));
        }
    return table;
}

} // namespace

int AudioEncoder::tokensOfChunk(int frames)
{
    return halved(halved(halved(frames)));
}

AudioEncoder::AudioEncoder(const AudioEncoderConfig& config, const WeightLoader& weights) : config_(config)
{
    const int hidden = config.downsampleHiddenSize;
    const auto conv = [&](int index, int in) {
        const std::string name = "audio_tower.conv2d" + std::to_string(index);
        return Conv{weights.denseMatrix(name + ".weight", {hidden, 3, 3, in}, hidden, 9 * in),
                    weights.vector(name + ".bias", hidden)};
    };
    conv1_ = conv(1, 1);
    conv2_ = conv(2, hidden);
    conv3_ = conv(3, hidden);
    convFrequencies_ = halved(halved(halved(config.numMelBins)));
    const int d = config.dModel;
    convOut_ = weights.matrix("audio_tower.conv_out", d, hidden * convFrequencies_);

    for (int i = 0; i < config.encoderLayers; ++i) {
        const std::string p = "audio_tower.layers." + std::to_string(i) + ".";
        Layer layer;
        layer.attentionNormWeight = weights.vector(p + "self_attn_layer_norm.weight", d);
        layer.attentionNormBias = weights.vector(p + "self_attn_layer_norm.bias", d);
        layer.query = weights.matrix(p + "self_attn.q_proj", d, d);
        layer.key = weights.matrix(p + "self_attn.k_proj", d, d);
        layer.value = weights.matrix(p + "self_attn.v_proj", d, d);
        layer.output = weights.matrix(p + "self_attn.out_proj", d, d);
        layer.queryBias = weights.vector(p + "self_attn.q_proj.bias", d);
        layer.keyBias = weights.vector(p + "self_attn.k_proj.bias", d);
        layer.valueBias = weights.vector(p + "self_attn.v_proj.bias", d);
        layer.outputBias = weights.vector(p + "self_attn.out_proj.bias", d);
        layer.feedForwardNormWeight = weights.vector(p + "final_layer_norm.weight", d);
        layer.feedForwardNormBias = weights.vector(p + "final_layer_norm.bias", d);
        layer.up = weights.matrix(p + "fc1", config.encoderFfnDim, d);
        layer.down = weights.matrix(p + "fc2", d, config.encoderFfnDim);
        layer.upBias = weights.vector(p + "fc1.bias", config.encoderFfnDim);
        layer.downBias = weights.vector(p + "fc2.bias", d);
        layers_.push_back(std::move(layer));
    }
    postNormWeight_ = weights.vector("audio_tower.ln_post.weight", d);
    postNormBias_ = weights.vector("audio_tower.ln_post.bias", d);
    projection1_ = weights.matrix("audio_tower.proj1", d, d);
    projection1Bias_ = weights.vector("audio_tower.proj1.bias", d);
    projection2_ = weights.matrix("audio_tower.proj2", config.outputDim, d);
    projection2Bias_ = weights.vector("audio_tower.proj2.bias", config.outputDim);
}

std::vector<float> AudioEncoder::convolve(const std::vector<float>& input, int height, int width, int channels,
                                          const Conv& conv, const MatrixKernels& kernels, ScratchMemory& scratch) const
{
    const int outHeight = halved(height);
    const int outWidth = halved(width);
    const int depth = 9 * channels;
    // Each output position's 3×3 neighbourhood, in the kernel's [kh][kw][in] order; zeros outside.
    auto patches = scratch.take(std::size_t(outHeight) * outWidth * depth);
    kernels.pool().run(std::size_t(outHeight), [&](std::size_t i) {
        for (int j = 0; j < outWidth; ++j) {
            float* patch = patches.data() + (i * outWidth + j) * depth;
            for (int kh = 0; kh < 3; ++kh)
                for (int kw = 0; kw < 3; ++kw) {
                    float* dst = patch + (kh * 3 + kw) * channels;
                    const int y = 2 * int(i) + kh - 1;
                    const int x = 2 * j + kw - 1;
                    if (y < 0 || y >= height || x < 0 || x >= width)
                        std::fill(dst, dst + channels, 0.0f);
                    else
                        std::memcpy(dst, input.data() + (std::size_t(y) * width + x) * channels,
                                    std::size_t(channels) * sizeof(float));
                }
        }
    });
    const int out = conv.weight.rows();
    std::vector<float> result(std::size_t(outHeight) * outWidth * out);
    kernels.multiply(patches.data(), outHeight * outWidth, depth, conv.weight, conv.bias.data(), result.data(), out);
    geluInParallel(kernels.pool(), result.data(), result.size());
    return result;
}

void AudioEncoder::chunkFeatures(const float* mel, int frames, int start, int width, int validRows, float* rows,
                                 const MatrixKernels& kernels, ScratchMemory& scratch) const
{
    const int bins = config_.numMelBins;
    // The chunk as a one-channel image [mel][time], zero-padded to the common width.
    std::vector<float> image(std::size_t(bins) * width, 0.0f);
    const int length = std::min(width, frames - start);
    for (int f = 0; f < bins; ++f)
        std::memcpy(image.data() + std::size_t(f) * width, mel + std::size_t(f) * frames + start,
                    std::size_t(length) * sizeof(float));
    int height = bins;
    int w = width;
    auto x = convolve(image, height, w, 1, conv1_, kernels, scratch);
    height = halved(height), w = halved(w);
    x = convolve(x, height, w, conv1_.weight.rows(), conv2_, kernels, scratch);
    height = halved(height), w = halved(w);
    x = convolve(x, height, w, conv2_.weight.rows(), conv3_, kernels, scratch);
    height = halved(height), w = halved(w);

    const int channels = conv3_.weight.rows();
    const int rowWidth = channels * height;
    for (int t = 0; t < validRows; ++t)
        for (int f = 0; f < height; ++f)
            for (int c = 0; c < channels; ++c)
                rows[std::size_t(t) * rowWidth + c * height + f] = x[(std::size_t(f) * w + t) * channels + c];
}

std::vector<float> AudioEncoder::encode(const float* mel, int frames, const MatrixKernels& kernels,
                                        ScratchMemory& scratch) const
{
    if (frames <= 0)
        return {};
    const int chunk = chunkFrames();
    const int chunks = ceilDiv(frames, chunk);
    const int width = std::min(frames, chunk);
    int tokens = 0;
    for (int c = 0; c < chunks; ++c)
        tokens += tokensOfChunk(std::min(chunk, frames - c * chunk));

    const int rowWidth = conv3_.weight.rows() * convFrequencies_;
    const int d = config_.dModel;
    auto flat = scratch.take(std::size_t(tokens) * rowWidth);
    std::vector<float> hidden(std::size_t(tokens) * d);
    int row = 0;
    for (int c = 0; c < chunks; ++c) {
        const int valid = tokensOfChunk(std::min(chunk, frames - c * chunk));
        chunkFeatures(mel, frames, c * chunk, width, valid, flat.data() + std::size_t(row) * rowWidth, kernels, scratch);
        row += valid;
    }
    kernels.multiply(flat.data(), tokens, rowWidth, convOut_, nullptr, hidden.data(), d);

    // Positions restart at every chunk.
    const std::vector<float> positions = sinusoids(tokensOfChunk(width), d);
    row = 0;
    for (int c = 0; c < chunks; ++c) {
        const int valid = tokensOfChunk(std::min(chunk, frames - c * chunk));
        for (int t = 0; t < valid; ++t, ++row)
            vectormath::add(hidden.data() + std::size_t(row) * d, positions.data() + std::size_t(t) * d, d);
    }

    const int window = tokensOfChunk(width) * (config_.nWindowInfer / chunk);
    for (const Layer& layer : layers_)
        runLayer(layer, hidden.data(), tokens, window, kernels, scratch);

    auto normed = scratch.take(std::size_t(tokens) * d);
    for (int t = 0; t < tokens; ++t)
        vectormath::layerNorm(hidden.data() + std::size_t(t) * d, postNormWeight_.data(), postNormBias_.data(),
                              layerNormEps, d, normed.data() + std::size_t(t) * d);
    kernels.multiply(normed.data(), tokens, d, projection1_, projection1Bias_.data(), hidden.data(), d);
    geluInParallel(kernels.pool(), hidden.data(), hidden.size());
    std::vector<float> output(std::size_t(tokens) * config_.outputDim);
    kernels.multiply(hidden.data(), tokens, d, projection2_, projection2Bias_.data(), output.data(), config_.outputDim);
    return output;
}

void AudioEncoder::runLayer(const Layer& layer, float* hidden, int tokens, int window, const MatrixKernels& kernels,
                            ScratchMemory& scratch) const
{
    const int d = config_.dModel;
    const std::size_t size = std::size_t(tokens) * d;
    auto normed = scratch.take(size);
    auto q = scratch.take(size);
    auto k = scratch.take(size);
    auto v = scratch.take(size);
    for (int t = 0; t < tokens; ++t)
        vectormath::layerNorm(hidden + std::size_t(t) * d, layer.attentionNormWeight.data(),
                              layer.attentionNormBias.data(), layerNormEps, d, normed.data() + std::size_t(t) * d);
    kernels.multiply(normed.data(), tokens, d, layer.query, layer.queryBias.data(), q.data(), d);
    kernels.multiply(normed.data(), tokens, d, layer.key, layer.keyBias.data(), k.data(), d);
    kernels.multiply(normed.data(), tokens, d, layer.value, layer.valueBias.data(), v.data(), d);
    attend(q.data(), k.data(), v.data(), tokens, window, normed.data(), kernels);
    kernels.multiply(normed.data(), tokens, d, layer.output, layer.outputBias.data(), q.data(), d);
    vectormath::add(hidden, q.data(), int(size));

    for (int t = 0; t < tokens; ++t)
        vectormath::layerNorm(hidden + std::size_t(t) * d, layer.feedForwardNormWeight.data(),
                              layer.feedForwardNormBias.data(), layerNormEps, d, normed.data() + std::size_t(t) * d);
    const int ffn = config_.encoderFfnDim;
    auto up = scratch.take(std::size_t(tokens) * ffn);
    kernels.multiply(normed.data(), tokens, d, layer.up, layer.upBias.data(), up.data(), ffn);
    geluInParallel(kernels.pool(), up.data(), up.size());
    kernels.multiply(up.data(), tokens, ffn, layer.down, layer.downBias.data(), q.data(), d);
    vectormath::add(hidden, q.data(), int(size));
}

void AudioEncoder::attend(const float* q, const float* k, const float* v, int tokens, int window, float* out,
                          const MatrixKernels& kernels) const
{
    const int d = config_.dModel;
    const int heads = config_.encoderAttentionHeads;
    const int headDim = d / heads;
    const float scale = 1.0f / std::sqrt(float(headDim));
    // One task per query row and head; keys are those of the row's own window.
    kernels.pool().run(std::size_t(tokens) * heads, [&](std::size_t task) {
        const int t = int(task / heads);
        const int h = int(task % heads);
        const int first = t / window * window;
        const int last = std::min(tokens, first + window);
        std::vector<float> scores(static_cast<std::size_t>(last - first));
        const float* query = q + std::size_t(t) * d + h * headDim;
        for (int j = first; j < last; ++j)
            scores[j - first] = vectormath::dot(query, k + std::size_t(j) * d + h * headDim, headDim) * scale;
        vectormath::softmax(scores.data(), last - first);
        vectormath::weightedSum(out + std::size_t(t) * d + h * headDim, scores.data(), v + std::size_t(first) * d + h * headDim,
                                std::size_t(d), last - first, headDim);
    });
}

} // namespace murvel::asr
