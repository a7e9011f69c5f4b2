#pragma once

#include "asr/ThreadPool.h"
#include "asr/WeightMatrix.h"

#include <cstdint>
#include <vector>

namespace murvel::asr {

// Kernel choices, plainest first; all but portable need AVX2, FMA and F16C. avxVnni adds the 256-bit
// integer dot products, avx512 the 512-bit instructions with their integer dot products (VNNI), amx
// the matrix tile unit's 8-bit and BF16 products on top of avx512.
enum class InstructionSet { portable, avx2, avxVnni, avx512, amx };

// The best choice this processor runs.
InstructionSet bestInstructionSet();
bool supports(InstructionSet isa);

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

    // A vector laid out once for products with every 8-bit matrix of its width and group size; other
    // matrices read it as floats.
    class Operand {
    private:
        friend class MatrixKernels;
        enum class Layout { floats, words, wideWords };
        Layout layout_ = Layout::floats;
        int groupSize_ = 0;
        std::vector<float> x_, groupSums_, steps_;
        std::vector<int16_t> words_;
    };

    // Lays out x (w.cols() values) for products with w and the matrices like it.
    void prepare(const float* x, const WeightMatrix& w, Operand& operand) const;
    // The same in parts, for a vector computed in parts by several threads: beginOperand once,
    // then layOut for each range of columns [k0, k1), which must start and end on w's groups.
    void beginOperand(const WeightMatrix& w, Operand& operand) const;
    void layOut(const float* x, Operand& operand, int k0, int k1) const;
    // out[r] = Σ x·w[r] for r in [r0, r1), on the calling thread. x has w.cols() values.
    void multiplyRows(const Operand& x, const WeightMatrix& w, int r0, int r1, float* out) const;
    // Asks memory for the step-th part of rows [r0, r1) of w, so that multiplyRows finds them in
    // the cache; false once every part has been asked for.
    static bool prefetchRows(const WeightMatrix& w, int r0, int r1, int step);
    // Rows of one task when a product of `rows` rows is shared out: a multiple of `alignment`
    // (itself a multiple of 4), a few tasks per thread.
    int rowsPerTask(int rows, int alignment = 4) const;

private:
    void multiplyVector(const float* x, const WeightMatrix& w, const float* bias, float* out) const;
    void multiplyBlocked(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                         int ldo) const;

    ThreadPool& pool_;
    InstructionSet isa_;
};

} // namespace murvel::asr
