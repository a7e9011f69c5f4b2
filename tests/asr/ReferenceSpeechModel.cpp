#include "ReferenceSpeechModel.h"

#include <algorithm>
#include <cmath>

namespace murvel::asr {

namespace {

using Matrix = std::vector<double>;
constexpr int melBins = 128;
constexpr int audioPad = 151676;

double gelu(double x)
{
    return 0.5 * x * (1.0 + std::erf(x / std::sqrt(2.0)));
}

// y[r][o] = Σ_k x[r][k]·w[o][k] + b[o]
Matrix linear(const Matrix& x, int rows, int in, const Matrix& w, int out, const Matrix* b = nullptr)
{
    Matrix y(std::size_t(rows) * out);
    for (int r = 0; r < rows; ++r)
        for (int o = 0; o < out; ++o) {
            double sum = b ? (*b)[o] : 0.0;
            for (int k = 0; k < in; ++k)
                sum += x[std::size_t(r) * in + k] * w[std::size_t(o) * in + k];
            y[std::size_t(r) * out + o] = sum;
        }
    return y;
}

Matrix layerNorm(const Matrix& x, int rows, int n, const Matrix& w, const Matrix& b)
{
    Matrix y(x.size());
    for (int r = 0; r < rows; ++r) {
        const double* v = x.data() + std::size_t(r) * n;
        double mean = 0, var = 0;
        for (int i = 0; i < n; ++i)
            mean += v[i] / n;
        for (int i = 0; i < n; ++i)
            var += (v[i] - mean) * (v[i] - mean) / n;
        for (int i = 0; i < n; ++i)
            y[std::size_t(r) * n + i] = (v[i] - mean) / std::sqrt(var + 1e-5) * w[i] + b[i];
    }
    return y;
}

void rmsNorm(double* v, int n, const Matrix& w)
{
    double squares = 0;
    for (int i = 0; i < n; ++i)
        squares += v[i] * v[i] / n;
    for (int i = 0; i < n; ++i)
        v[i] = v[i] / std::sqrt(squares + 1e-6) * w[i];
}

// Attention of query rows over key rows; `allowed(i, j)` says whether row i sees row j.
template <typename Allowed>
Matrix attention(const Matrix& q, const Matrix& k, const Matrix& v, int rows, int heads, int kvHeads, int headDim,
                 Allowed allowed)
{
    Matrix out(std::size_t(rows) * heads * headDim, 0.0);
    for (int h = 0; h < heads; ++h) {
        const int g = h / (heads / kvHeads);
        for (int i = 0; i < rows; ++i) {
            std::vector<double> p(rows, 0.0);
            double largest = -1e300;
            for (int j = 0; j < rows; ++j) {
                if (!allowed(i, j))
                    continue;
                double s = 0;
                for (int e = 0; e < headDim; ++e)
                    s += q[(std::size_t(i) * heads + h) * headDim + e] * k[(std::size_t(j) * kvHeads + g) * headDim + e];
                p[j] = s / std::sqrt(double(headDim));
                largest = std::max(largest, p[j]);
            }
            double total = 0;
            for (int j = 0; j < rows; ++j)
                total += p[j] = allowed(i, j) ? std::exp(p[j] - largest) : 0.0;
            for (int j = 0; j < rows; ++j)
                for (int e = 0; e < headDim; ++e)
                    out[(std::size_t(i) * heads + h) * headDim + e] +=
                        p[j] / total * v[(std::size_t(j) * kvHeads + g) * headDim + e];
        }
    }
    return out;
}

} // namespace

const std::vector<double>& ReferenceSpeechModel::weights(const std::string& name) const
{
    auto found = weights_.find(name);
    if (found == weights_.end()) {
        const std::vector<float> values = model_.values(name);
        found = weights_.emplace(name, Matrix(values.begin(), values.end())).first;
    }
    return found->second;
}

std::vector<double> ReferenceSpeechModel::encode(const std::vector<float>& mel, int frames) const
{
    const auto& s = model_.shape();
    const int channels = s.downsampleChannels;
    const int d = s.audioWidth;
    const int chunks = (frames + 99) / 100;
    const int width = std::min(frames, 100);

    // Convolution over [in][height][width] images, stride 2, padding 1, then GELU.
    const auto conv = [&](const Matrix& in, int inChannels, int height, int w, const std::string& name, int& outHeight,
                          int& outWidth) {
        const Matrix& kernel = weights(name + ".weight");
        const Matrix& bias = weights(name + ".bias");
        outHeight = (height - 1) / 2 + 1;
        outWidth = (w - 1) / 2 + 1;
        Matrix out(std::size_t(channels) * outHeight * outWidth);
        for (int o = 0; o < channels; ++o)
            for (int i = 0; i < outHeight; ++i)
                for (int j = 0; j < outWidth; ++j) {
                    double sum = bias[o];
                    for (int c = 0; c < inChannels; ++c)
                        for (int kh = 0; kh < 3; ++kh)
                            for (int kw = 0; kw < 3; ++kw) {
                                const int y = 2 * i + kh - 1, x = 2 * j + kw - 1;
                                if (y >= 0 && y < height && x >= 0 && x < w)
                                    sum += kernel[((std::size_t(o) * 3 + kh) * 3 + kw) * inChannels + c]
                                           * in[(std::size_t(c) * height + y) * w + x];
                            }
                    out[(std::size_t(o) * outHeight + i) * outWidth + j] = gelu(sum);
                }
        return out;
    };

    Matrix flat;
    std::vector<int> positionInChunk;
    int frequencies = 0;
    for (int c = 0; c < chunks; ++c) {
        const int length = std::min(100, frames - c * 100);
        Matrix image(std::size_t(melBins) * width, 0.0);
        for (int f = 0; f < melBins; ++f)
            for (int t = 0; t < length; ++t)
                image[std::size_t(f) * width + t] = mel[std::size_t(f) * frames + c * 100 + t];
        int h1, w1, h2, w2, h3, w3;
        const Matrix x1 = conv(image, 1, melBins, width, "audio_tower.conv2d1", h1, w1);
        const Matrix x2 = conv(x1, channels, h1, w1, "audio_tower.conv2d2", h2, w2);
        const Matrix x3 = conv(x2, channels, h2, w2, "audio_tower.conv2d3", h3, w3);
        frequencies = h3;
        const int valid = (length + 7) / 8;
        for (int t = 0; t < valid; ++t) {
            for (int ch = 0; ch < channels; ++ch)
                for (int f = 0; f < h3; ++f)
                    flat.push_back(x3[(std::size_t(ch) * h3 + f) * w3 + t]);
            positionInChunk.push_back(t);
        }
    }
    const int tokens = int(positionInChunk.size());
    Matrix h = linear(flat, tokens, channels * frequencies, weights("audio_tower.conv_out.weight"), d);
    for (int t = 0; t < tokens; ++t)
        for (int i = 0; i < d / 2; ++i) {
            const double angle = positionInChunk[t] * std::exp(-i * std::log(10000.0) / (d / 2 - 1));
            h[std::size_t(t) * d + i] += std::sin(angle);
            h[std::size_t(t) * d + d / 2 + i] += std::cos(angle);
        }

    const int window = (width + 7) / 8 * (s.windowInfer / 100);
    const int headDim = d / s.audioHeads;
    for (int l = 0; l < s.audioLayers; ++l) {
        const std::string p = "audio_tower.layers." + std::to_string(l) + ".";
        const auto proj = [&](const Matrix& x, const std::string& name, int in, int out) {
            const Matrix& b = weights(p + name + ".bias");
            return linear(x, tokens, in, weights(p + name + ".weight"), out, &b);
        };
        const Matrix x = layerNorm(h, tokens, d, weights(p + "self_attn_layer_norm.weight"),
                                   weights(p + "self_attn_layer_norm.bias"));
        const Matrix a = attention(proj(x, "self_attn.q_proj", d, d), proj(x, "self_attn.k_proj", d, d),
                                   proj(x, "self_attn.v_proj", d, d), tokens, s.audioHeads, s.audioHeads, headDim,
                                   [&](int i, int j) { return i / window == j / window; });
        const Matrix o = proj(a, "self_attn.out_proj", d, d);
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] += o[i];
        const Matrix y = layerNorm(h, tokens, d, weights(p + "final_layer_norm.weight"), weights(p + "final_layer_norm.bias"));
        Matrix up = proj(y, "fc1", d, s.audioFfn);
        for (double& v : up)
            v = gelu(v);
        const Matrix down = proj(up, "fc2", s.audioFfn, d);
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] += down[i];
    }
    h = layerNorm(h, tokens, d, weights("audio_tower.ln_post.weight"), weights("audio_tower.ln_post.bias"));
    const Matrix& b1 = weights("audio_tower.proj1.bias");
    Matrix x = linear(h, tokens, d, weights("audio_tower.proj1.weight"), d, &b1);
    for (double& v : x)
        v = gelu(v);
    const Matrix& b2 = weights("audio_tower.proj2.bias");
    return linear(x, tokens, d, weights("audio_tower.proj2.weight"), s.hidden, &b2);
}

std::vector<double> ReferenceSpeechModel::logits(const std::vector<int32_t>& ids, const std::vector<double>& audio) const
{
    const auto& s = model_.shape();
    const int n = int(ids.size());
    const int hd = s.headDim;
    const Matrix& embedding = weights("model.embed_tokens.weight");
    Matrix h(std::size_t(n) * s.hidden);
    std::size_t audioRow = 0;
    for (int i = 0; i < n; ++i) {
        const double* from = ids[i] == audioPad ? audio.data() + audioRow++ * s.hidden
                                                : embedding.data() + std::size_t(ids[i]) * s.hidden;
        std::copy_n(from, s.hidden, h.data() + std::size_t(i) * s.hidden);
    }
    const auto rope = [&](double* v, int position) {
        for (int i = 0; i < hd / 2; ++i) {
            const double angle = position * std::pow(1e6, -2.0 * i / hd);
            const double a = v[i], b = v[i + hd / 2];
            v[i] = a * std::cos(angle) - b * std::sin(angle);
            v[i + hd / 2] = b * std::cos(angle) + a * std::sin(angle);
        }
    };
    for (int l = 0; l < s.layers; ++l) {
        const std::string p = "model.layers." + std::to_string(l) + ".";
        Matrix x = h;
        const Matrix& inputNorm = weights(p + "input_layernorm.weight");
        for (int i = 0; i < n; ++i)
            rmsNorm(x.data() + std::size_t(i) * s.hidden, s.hidden, inputNorm);
        Matrix q = linear(x, n, s.hidden, weights(p + "self_attn.q_proj.weight"), s.heads * hd);
        Matrix k = linear(x, n, s.hidden, weights(p + "self_attn.k_proj.weight"), s.kvHeads * hd);
        const Matrix v = linear(x, n, s.hidden, weights(p + "self_attn.v_proj.weight"), s.kvHeads * hd);
        const Matrix& qNorm = weights(p + "self_attn.q_norm.weight");
        const Matrix& kNorm = weights(p + "self_attn.k_norm.weight");
        for (int i = 0; i < n; ++i) {
            for (int head = 0; head < s.heads; ++head) {
                rmsNorm(q.data() + (std::size_t(i) * s.heads + head) * hd, hd, qNorm);
                rope(q.data() + (std::size_t(i) * s.heads + head) * hd, i);
            }
            for (int head = 0; head < s.kvHeads; ++head) {
                rmsNorm(k.data() + (std::size_t(i) * s.kvHeads + head) * hd, hd, kNorm);
                rope(k.data() + (std::size_t(i) * s.kvHeads + head) * hd, i);
            }
        }
        const Matrix a = attention(q, k, v, n, s.heads, s.kvHeads, hd, [](int i, int j) { return j <= i; });
        const Matrix o = linear(a, n, s.heads * hd, weights(p + "self_attn.o_proj.weight"), s.hidden);
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] += o[i];
        x = h;
        const Matrix& postNorm = weights(p + "post_attention_layernorm.weight");
        for (int i = 0; i < n; ++i)
            rmsNorm(x.data() + std::size_t(i) * s.hidden, s.hidden, postNorm);
        Matrix gate = linear(x, n, s.hidden, weights(p + "mlp.gate_proj.weight"), s.intermediate);
        const Matrix up = linear(x, n, s.hidden, weights(p + "mlp.up_proj.weight"), s.intermediate);
        for (std::size_t i = 0; i < gate.size(); ++i)
            gate[i] = gate[i] / (1.0 + std::exp(-gate[i])) * up[i];
        const Matrix down = linear(gate, n, s.intermediate, weights(p + "mlp.down_proj.weight"), s.hidden);
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] += down[i];
    }
    Matrix last(h.end() - s.hidden, h.end());
    rmsNorm(last.data(), s.hidden, weights("model.norm.weight"));
    const Matrix& head = model_.has("lm_head.weight") ? weights("lm_head.weight") : embedding;
    return linear(last, 1, s.hidden, head, s.vocab);
}

} // namespace murvel::asr
