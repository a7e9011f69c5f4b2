#pragma once

namespace murvel::asr {

// Row-wise building blocks of the encoder and decoder, on plain float arrays.
namespace vectormath {

float dot(const float* a, const float* b, int n);
// y += alpha·x
void addScaled(float* y, const float* x, float alpha, int n);
void add(float* y, const float* x, int n);
// out[j] = scale·(x · row j) for `count` rows of n values stored one after another.
void dotEach(const float* x, const float* rows, int count, int n, float scale, float* out);
// y += Σ_j weights[j]·(row j) over `count` rows of n values stored one after another.
void addWeighted(float* y, const float* rows, const float* weights, int count, int n);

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
