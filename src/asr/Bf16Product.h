#pragma once

#include "asr/MatrixKernels.h"

namespace murvel::asr {

// Products of several activation rows with BF16 weights on 512-bit float multiply-adds, for
// processors with AVX-512. The weights are read as stored, two at a time, and widened to floats
// in registers (exactly); the activations stay floats.
class Bf16Product {
public:
    explicit Bf16Product(ThreadPool& pool) : pool_(pool) {}

    // Whether this product serves `w` on a processor running `isa`.
    static bool suits(const WeightMatrix& w, InstructionSet isa);

    // out[i][n] = bias[n] + Σ_k a[i][k]·w[n][k] for i < m; `bias` may be null. Row strides are
    // lda and ldo floats.
    void multiply(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                  int ldo) const;

private:
    ThreadPool& pool_;
};

} // namespace murvel::asr
