#pragma once

#include "asr/ThreadPool.h"
#include "asr/WeightMatrix.h"

#include <functional>
#include <initializer_list>

namespace murvel::asr {

// Each set includes the ones before it: avx512 adds the 512-bit integer dot products (VNNI).
enum class InstructionSet { portable, avx2, avx512 };

// The widest instruction set this processor runs.
InstructionSet bestInstructionSet();

// Products of activations with weight matrices, spread over a thread pool. 8-bit weights are read
// as stored; nothing is dequantised ahead of time.
class MatrixKernels {
public:
    explicit MatrixKernels(ThreadPool& pool, InstructionSet isa = bestInstructionSet());

    InstructionSet instructionSet() const { return isa_; }
    ThreadPool& pool() const { return pool_; }

    // out[i][n] = bias[n] + Σ_k a[i][k]·w[n][k] for i < m; `bias` may be null. Row strides are
    // lda and ldo floats; a has w.cols() columns and out w.rows().
    void multiply(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                  int ldo) const;

    struct Product {
        const WeightMatrix* weights;
        const float* bias; // may be null
        float* out;
    };
    // Called with each finished range [r0, r1) of a product's rows, on the thread that computed it.
    using RowsFinished = std::function<void(const Product&, int r0, int r1)>;

    // out = bias + x·wᵀ for several matrices of the same width: one pass over the threads for
    // all of them, the way a decode step needs its query, key and value projections. Ranges start
    // at multiples of `rowAlignment` (a multiple of 4), so that `finished` can work on whole heads.
    void multiplyVectorByEach(const float* x, std::initializer_list<Product> products, int rowAlignment = 4,
                              const RowsFinished& finished = {}) const;

    // out = silu(x·gateᵀ) ⊙ (x·upᵀ): the gated feed-forward input of one decode step, each range of
    // rows finished by the thread that computed it.
    void multiplyVectorGated(const float* x, const WeightMatrix& gate, const WeightMatrix& up, float* out) const;

private:
    void multiplyVector(const float* x, const WeightMatrix& w, const float* bias, float* out) const;
    void multiplyBlocked(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                         int ldo) const;

    ThreadPool& pool_;
    InstructionSet isa_;
};

} // namespace murvel::asr
