#pragma once

#include <cstddef>
#include <cstdint>

namespace murvel::asr {

// Row-wise building blocks of the encoder and decoder, on plain float arrays.
namespace vectormath {

float dot(const float* a, const float* b, int n);
// y += alpha·x
void addScaled(float* y, const float* x, float alpha, int n);
void add(float* y, const float* x, int n);
// y = Σ_j weights[j]·(row j) over `count` rows of n floats, `stride` floats apart.
void weightedSum(float* y, const float* weights, const float* rows, std::size_t stride, int count, int n);
// For `count` rows of n IEEE halves stored one after another, and `queries` vectors x_q = x + q·n
// that share them: out[q·outStride + j] = scale·(x_q · row j). Each row is read from memory once.
void dotEach(const float* x, int queries, const uint16_t* rows, int count, int n, float scale, float* out,
             std::size_t outStride);
// y_q += Σ_j weights[q·weightStride + j]·(row j) for `queries` sums y_q = y + q·n over the same
// `count` rows of halves, each read from memory once.
void addWeighted(float* y, int queries, const uint16_t* rows, const float* weights, std::size_t weightStride,
                 int count, int n);
// out[i] = x[i] as the nearest IEEE half.
void toHalves(const float* x, int n, uint16_t* out);
// x[i] = exp(x[i] − shift); answers their sum. Within a few units in the last place of std::exp.
float exponentials(float* x, int n, float shift);

// y = w·(x − mean)/sqrt(var + eps) + b over one row.
void layerNorm(const float* x, const float* weight, const float* bias, float eps, int n, float* y);
// y = w·x/sqrt(mean(x²) + eps) over one row.
void rmsNorm(const float* x, const float* weight, float eps, int n, float* y);

// Exact GELU, x·Φ(x) with the error function.
void gelu(float* x, long n);
// gate[i] = silu(gate[i])·up[i]
void siluGate(float* gate, const float* up, int n);
// Turns scores into probabilities in place.
void softmax(float* x, int n);

} // namespace vectormath
} // namespace murvel::asr
