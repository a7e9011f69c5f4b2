#include "asr/MatrixKernels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define MURVEL_X86 1
#endif

namespace murvel::asr {

namespace {

// Register tile of the blocked product, and the cache blocks around it.
constexpr int tileRows = 6;
constexpr int tileCols = 16;
constexpr int depthBlock = 256;
constexpr int colBlock = 64;
constexpr int rowBlock = 96;

int ceilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// Adds a finished register tile into the valid corner of `out`.
void addTile(const float (&tile)[tileRows][tileCols], float* out, int ldo, int rows, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            out[std::size_t(i) * ldo + j] += tile[i][j];
}

// a: [depth][tileRows], b: [depth][tileCols], both zero-padded.
void tilePortable(int depth, const float* a, const float* b, float* out, int ldo, int rows, int cols)
{
    float tile[tileRows][tileCols] = {};
    for (int k = 0; k < depth; ++k)
        for (int i = 0; i < tileRows; ++i)
            for (int j = 0; j < tileCols; ++j)
                tile[i][j] += a[k * tileRows + i] * b[k * tileCols + j];
    addTile(tile, out, ldo, rows, cols);
}

// One row of x·wᵀ restricted to rows [r0, r1) of an 8-bit matrix; groupSums[g] = Σ x over group g.
void affineRowsPortable(const WeightMatrix& w, const float* x, const float* groupSums, int r0, int r1,
                        float* out)
{
    const int cols = w.cols();
    const int groupSize = w.groupSize();
    const int groups = cols / groupSize;
    for (int r = r0; r < r1; ++r) {
        const uint8_t* code = w.codes() + std::size_t(r) * cols;
        const float* scale = w.scales() + std::size_t(r) * groups;
        const float* bias = w.biases() + std::size_t(r) * groups;
        float sum = 0;
        for (int g = 0; g < groups; ++g) {
            float dot = 0;
            for (int k = 0; k < groupSize; ++k)
                dot += float(code[g * groupSize + k]) * x[g * groupSize + k];
            sum += scale[g] * dot + bias[g] * groupSums[g];
        }
        out[r] = sum;
    }
}

#ifdef MURVEL_X86

__attribute__((target("avx2,fma"))) void tileAvx2(int depth, const float* a, const float* b, float* out,
                                                    int ldo, int rows, int cols)
{
    __m256 acc[tileRows][2];
#pragma GCC unroll 6
    for (int i = 0; i < tileRows; ++i)
        acc[i][0] = acc[i][1] = _mm256_setzero_ps();
    for (int k = 0; k < depth; ++k) {
        const __m256 b0 = _mm256_loadu_ps(b + k * tileCols);
        const __m256 b1 = _mm256_loadu_ps(b + k * tileCols + 8);
#pragma GCC unroll 6
        for (int i = 0; i < tileRows; ++i) {
            const __m256 ai = _mm256_broadcast_ss(a + k * tileRows + i);
            acc[i][0] = _mm256_fmadd_ps(ai, b0, acc[i][0]);
            acc[i][1] = _mm256_fmadd_ps(ai, b1, acc[i][1]);
        }
    }
    if (rows == tileRows && cols == tileCols) {
#pragma GCC unroll 6
        for (int i = 0; i < tileRows; ++i) {
            float* row = out + std::size_t(i) * ldo;
            _mm256_storeu_ps(row, _mm256_add_ps(_mm256_loadu_ps(row), acc[i][0]));
            _mm256_storeu_ps(row + 8, _mm256_add_ps(_mm256_loadu_ps(row + 8), acc[i][1]));
        }
        return;
    }
    float tile[tileRows][tileCols];
    for (int i = 0; i < tileRows; ++i) {
        _mm256_storeu_ps(tile[i], acc[i][0]);
        _mm256_storeu_ps(tile[i] + 8, acc[i][1]);
    }
    addTile(tile, out, ldo, rows, cols);
}

__attribute__((target("avx2,fma"))) float horizontalSum(__m256 v)
{
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
    return _mm_cvtss_f32(s);
}

__attribute__((target("avx2,fma"))) __m256 codesAsFloats(const uint8_t* codes)
{
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes))));
}

// `count` rows at once so each load of x serves all of them.
template <int count>
__attribute__((target("avx2,fma"))) void affineRowGroupAvx2(const WeightMatrix& w, const float* x,
                                                              const float* groupSums, int r, float* out)
{
    const int cols = w.cols();
    const int groupSize = w.groupSize();
    const int groups = cols / groupSize;
    const uint8_t* code[count];
    const float* scale[count];
    const float* bias[count];
    __m256 total[count];
    float biasSum[count];
    for (int j = 0; j < count; ++j) {
        code[j] = w.codes() + std::size_t(r + j) * cols;
        scale[j] = w.scales() + std::size_t(r + j) * groups;
        bias[j] = w.biases() + std::size_t(r + j) * groups;
        total[j] = _mm256_setzero_ps();
        biasSum[j] = 0;
    }
    for (int g = 0; g < groups; ++g) {
        __m256 dot[count];
        for (int j = 0; j < count; ++j)
            dot[j] = _mm256_setzero_ps();
        const int base = g * groupSize;
        for (int k = base; k < base + groupSize; k += 8) {
            const __m256 xv = _mm256_loadu_ps(x + k);
            for (int j = 0; j < count; ++j)
                dot[j] = _mm256_fmadd_ps(codesAsFloats(code[j] + k), xv, dot[j]);
        }
        for (int j = 0; j < count; ++j) {
            total[j] = _mm256_fmadd_ps(dot[j], _mm256_set1_ps(scale[j][g]), total[j]);
            biasSum[j] += bias[j][g] * groupSums[g];
        }
    }
    for (int j = 0; j < count; ++j)
        out[r + j] = horizontalSum(total[j]) + biasSum[j];
}

__attribute__((target("avx2,fma"))) void affineRowsAvx2(const WeightMatrix& w, const float* x,
                                                          const float* groupSums, int r0, int r1, float* out)
{
    int r = r0;
    for (; r + 4 <= r1; r += 4)
        affineRowGroupAvx2<4>(w, x, groupSums, r, out);
    for (; r < r1; ++r)
        affineRowGroupAvx2<1>(w, x, groupSums, r, out);
}

#endif

// Lays rows [0, m) of a out as strips of tileRows rows, [strip][k][tileRows], zero-padded.
void packRows(ThreadPool& pool, const float* a, int m, int lda, int depth, float* packed)
{
    const int strips = ceilDiv(m, tileRows);
    pool.run(std::size_t(strips), [&](std::size_t s) {
        float* dst = packed + s * std::size_t(depth) * tileRows;
        for (int i = 0; i < tileRows; ++i) {
            const int row = int(s) * tileRows + i;
            if (row >= m) {
                for (int k = 0; k < depth; ++k)
                    dst[k * tileRows + i] = 0;
                continue;
            }
            const float* src = a + std::size_t(row) * lda;
            for (int k = 0; k < depth; ++k)
                dst[k * tileRows + i] = src[k];
        }
    });
}

// Lays weight rows [n0, n0 + count) and columns [k0, k0 + depth) as panels of tileCols rows,
// [panel][k][tileCols], zero-padded.
void packWeights(const WeightMatrix& w, int n0, int count, int k0, int depth, float* packed)
{
    float row[depthBlock];
    const int padded = ceilDiv(count, tileCols) * tileCols;
    for (int j = 0; j < padded; ++j) {
        float* dst = packed + std::size_t(j / tileCols) * depth * tileCols + j % tileCols;
        if (j < count)
            w.readRow(n0 + j, k0, depth, row);
        else
            std::fill(row, row + depth, 0.0f);
        for (int k = 0; k < depth; ++k)
            dst[k * tileCols] = row[k];
    }
}

} // namespace

InstructionSet bestInstructionSet()
{
#ifdef MURVEL_X86
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return InstructionSet::avx2;
#endif
    return InstructionSet::portable;
}

MatrixKernels::MatrixKernels(ThreadPool& pool, InstructionSet isa) : pool_(pool), isa_(isa)
{
    if (isa_ == InstructionSet::avx2 && bestInstructionSet() != InstructionSet::avx2)
        isa_ = InstructionSet::portable;
}

void MatrixKernels::multiply(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                             int ldo) const
{
    if (m <= 0 || w.rows() == 0)
        return;
    // A few rows stream the 8-bit codes straight from memory; more rows pay for unpacking them.
    if (w.format() == WeightFormat::affine8 && m <= 3) {
        for (int i = 0; i < m; ++i)
            multiplyVector(a + std::size_t(i) * lda, w, bias, out + std::size_t(i) * ldo);
        return;
    }
    multiplyBlocked(a, m, lda, w, bias, out, ldo);
}

void MatrixKernels::multiplyVector(const float* x, const WeightMatrix& w, const float* bias, float* out) const
{
    const int groupSize = w.groupSize();
    const int groups = w.cols() / groupSize;
    std::vector<float> groupSums(std::size_t(groups), 0.0f);
    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < groupSize; ++k)
            groupSums[g] += x[g * groupSize + k];

    const int rows = w.rows();
    const int chunk = std::max(16, ceilDiv(ceilDiv(rows, int(pool_.size()) * 8), 4) * 4);
    const bool vector = isa_ == InstructionSet::avx2 && groupSize % 8 == 0;
    pool_.run(std::size_t(ceilDiv(rows, chunk)), [&](std::size_t task) {
        const int r0 = int(task) * chunk;
        const int r1 = std::min(rows, r0 + chunk);
#ifdef MURVEL_X86
        if (vector)
            affineRowsAvx2(w, x, groupSums.data(), r0, r1, out);
        else
#endif
            affineRowsPortable(w, x, groupSums.data(), r0, r1, out);
        if (bias)
            for (int r = r0; r < r1; ++r)
                out[r] += bias[r];
    });
    (void)vector;
}

void MatrixKernels::multiplyBlocked(const float* a, int m, int lda, const WeightMatrix& w, const float* bias,
                                    float* out, int ldo) const
{
    const int depth = w.cols();
    const int n = w.rows();
    std::vector<float> packedRows(std::size_t(ceilDiv(m, tileRows)) * tileRows * depth);
    packRows(pool_, a, m, lda, depth, packedRows.data());

    const int rowBlocks = ceilDiv(m, rowBlock);
    const int colBlocks = ceilDiv(n, colBlock);
    auto tile = tilePortable;
#ifdef MURVEL_X86
    if (isa_ == InstructionSet::avx2)
        tile = tileAvx2;
#endif
    pool_.run(std::size_t(rowBlocks) * colBlocks, [&](std::size_t task) {
        thread_local std::vector<float> packed(std::size_t(colBlock) * depthBlock);
        const int i0 = int(task / colBlocks) * rowBlock;
        const int rows = std::min(rowBlock, m - i0);
        const int n0 = int(task % colBlocks) * colBlock;
        const int cols = std::min(colBlock, n - n0);
        for (int i = i0; i < i0 + rows; ++i) {
            float* dst = out + std::size_t(i) * ldo + n0;
            if (bias)
                std::memcpy(dst, bias + n0, std::size_t(cols) * sizeof(float));
            else
                std::fill(dst, dst + cols, 0.0f);
        }
        for (int k0 = 0; k0 < depth; k0 += depthBlock) {
            const int kc = std::min(depthBlock, depth - k0);
            packWeights(w, n0, cols, k0, kc, packed.data());
            for (int s = i0 / tileRows; s * tileRows < i0 + rows; ++s) {
                const float* strip = packedRows.data() + std::size_t(s) * depth * tileRows + std::size_t(k0) * tileRows;
                const int stripRows = std::min(tileRows, m - s * tileRows);
                for (int p = 0; p * tileCols < cols; ++p)
                    tile(kc, strip, packed.data() + std::size_t(p) * kc * tileCols,
                         out + std::size_t(s) * tileRows * ldo + n0 + p * tileCols, ldo, stripRows,
                         std::min(tileCols, cols - p * tileCols));
            }
        }
    });
}

} // namespace murvel::asr
