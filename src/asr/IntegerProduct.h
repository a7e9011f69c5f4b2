#pragma once

#include "asr/MatrixKernels.h"

namespace murvel::asr {

// Products of several activation rows with 8-bit weights on integer dot-product instructions,
// reading the codes as stored. Each row is rounded per weight group to a 16-bit integer kept as
// two signed bytes (high and low part); a group's 32-bit sum of codes times those integers is
// scaled by the weight group's scale and the row's step, and the group's bias term is its bias
// times the row's exact sum over the group. Nothing is turned into floats ahead of time.
class IntegerProduct {
public:
    IntegerProduct(ThreadPool& pool, InstructionSet isa, ScratchMemory& scratch)
        : pool_(pool), isa_(isa), scratch_(scratch)
    {
    }

    // 8-bit weights whose groups are whole four-code steps and short enough for 32-bit sums.
    static bool suits(const WeightMatrix& w);

    // out[i][n] = bias[n] + Σ_k a[i][k]·w[n][k] for i < m; `bias` may be null. Row strides are
    // lda and ldo floats.
    void multiply(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                  int ldo) const;

private:
    ThreadPool& pool_;
    InstructionSet isa_;
    ScratchMemory& scratch_;
};

} // namespace murvel::asr
