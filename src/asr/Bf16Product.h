#pragma once

#include "asr/MatrixKernels.h"

namespace murvel::asr {

// Products of several activation rows with BF16 weights, read as stored. With AVX-512 the weights
// are widened to floats in registers (exactly) for 512-bit float multiply-adds; on the matrix tile
// unit each activation is split into two BF16 parts whose sum it is to about 2^-17 of its size,
// and both parts are multiplied with the weights in BF16 tile products that add up in floats.
class Bf16Product {
public:
    Bf16Product(ThreadPool& pool, InstructionSet isa, ScratchMemory& scratch) : pool_(pool), isa_(isa), scratch_(scratch) {}

    // Whether this product serves `w` on a processor running `isa`.
    static bool suits(const WeightMatrix& w, InstructionSet isa);

    // out[i][n] = bias[n] + Σ_k a[i][k]·w[n][k] for i < m; `bias` may be null. Row strides are
    // lda and ldo floats.
    void multiply(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                  int ldo) const;

private:
    void multiplyOnTileUnit(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                            int ldo) const;

    ThreadPool& pool_;
    InstructionSet isa_;
    ScratchMemory& scratch_;
};

} // namespace murvel::asr
