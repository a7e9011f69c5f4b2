#include "asr/MatrixKernels.h"

#include "asr/Bf16Product.h"
#include "asr/CeilDiv.h"
#include "asr/IntegerProduct.h"
#include "asr/TileUnit.h"
#include "asr/VectorMath.h"

#ifdef __x86_64__
#include <cpuid.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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
// Up to this many rows share one unpacked weight block rather than unpacking it per row block.
constexpr int sharedRowLimit = 264;
// How far ahead of its reads the four-row 8-bit matrix-vector product asks memory for codes: rows
// read side by side leave the hardware prefetcher well short of a core's share of the bandwidth.
constexpr int prefetchBytes = 8192;
// How far ahead of its reads the one-row 8-bit product asks memory for codes, into the
// second-level cache: a line at a time as it goes, a few rows ahead. Plain loads alone, or a burst
// of requests per row into the first-level cache, left one core at about 1.2 times the time of
// streaming the same bytes; this streams them a little faster than that.
constexpr int rowPrefetchBytes = 4096;
// And how far ahead it moves them on into the first-level cache, a line at a time: over a matrix
// larger than the caches this took one core from 1.01–1.03 times the time of streaming the same
// bytes to 0.97–1.00.
constexpr int nearPrefetchBytes = 1024;

// Four rows are read side by side, so the same columns a few rows further on are what comes next.
std::size_t prefetchAhead(int cols)
{
    const int block = 4 * cols;
    return std::size_t(block) * std::max(1, prefetchBytes / block);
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
        const std::size_t group = std::size_t(r) * groups;
        float sum = 0;
        for (int g = 0; g < groups; ++g) {
            float dot = 0;
            for (int k = 0; k < groupSize; ++k)
                dot += float(code[g * groupSize + k]) * x[g * groupSize + k];
            sum += w.scale(group + g) * dot + w.bias(group + g) * groupSums[g];
        }
        out[r] = sum;
    }
}

// The vector, scaled per group to 16-bit integers so that codes multiply with vpmaddwd; each
// group's integer dot product stays far below 2^31 for groups up to 1024 wide. Every 32 values
// are stored as their 16 even-indexed then their 16 odd-indexed ones, matching how the codes
// split into low and high bytes of 16-bit words.
struct QuantizedVector {
    const int16_t* values;
    const float* scales;
};

void quantizeVector(const float* x, int cols, int groupSize, int16_t* values, float* scales)
{
    for (int g = 0; g < cols / groupSize; ++g) {
        float largest = 0;
        for (int k = g * groupSize; k < (g + 1) * groupSize; ++k)
            largest = std::max(largest, std::abs(x[k]));
        const float step = largest / 32767.0f;
        scales[g] = step;
        const float inverse = step > 0 ? 1.0f / step : 0.0f;
        for (int k = g * groupSize; k < (g + 1) * groupSize; ++k) {
            const int block = k / 32 * 32;
            const int i = k - block;
            values[block + (i % 2) * 16 + i / 2] = int16_t(std::lrint(x[k] * inverse));
        }
    }
}

#ifdef MURVEL_X86

__attribute__((target("avx2,fma"))) void tileAvx2(int depth, const float* a, const float* b, float* out,
                                                    int ldo, int rows, int cols)
{
    // Twelve named accumulators so that they stay in registers.
    __m256 c00 = _mm256_setzero_ps(), c01 = c00, c10 = c00, c11 = c00, c20 = c00, c21 = c00;
    __m256 c30 = c00, c31 = c00, c40 = c00, c41 = c00, c50 = c00, c51 = c00;
    for (int k = 0; k < depth; ++k, a += tileRows, b += tileCols) {
        const __m256 b0 = _mm256_loadu_ps(b);
        const __m256 b1 = _mm256_loadu_ps(b + 8);
        __m256 x = _mm256_broadcast_ss(a);
        c00 = _mm256_fmadd_ps(x, b0, c00);
        c01 = _mm256_fmadd_ps(x, b1, c01);
        x = _mm256_broadcast_ss(a + 1);
        c10 = _mm256_fmadd_ps(x, b0, c10);
        c11 = _mm256_fmadd_ps(x, b1, c11);
        x = _mm256_broadcast_ss(a + 2);
        c20 = _mm256_fmadd_ps(x, b0, c20);
        c21 = _mm256_fmadd_ps(x, b1, c21);
        x = _mm256_broadcast_ss(a + 3);
        c30 = _mm256_fmadd_ps(x, b0, c30);
        c31 = _mm256_fmadd_ps(x, b1, c31);
        x = _mm256_broadcast_ss(a + 4);
        c40 = _mm256_fmadd_ps(x, b0, c40);
        c41 = _mm256_fmadd_ps(x, b1, c41);
        x = _mm256_broadcast_ss(a + 5);
        c50 = _mm256_fmadd_ps(x, b0, c50);
        c51 = _mm256_fmadd_ps(x, b1, c51);
    }
    const __m256 acc[tileRows][2] = {{c00, c01}, {c10, c11}, {c20, c21}, {c30, c31}, {c40, c41}, {c50, c51}};
    if (rows == tileRows && cols == tileCols) {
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

#ifdef MURVEL_X86
// quantizeVector with 64-value blocks, plus each group's plain sum, for groups of whole blocks.
__attribute__((target("avx512f,avx512bw"))) void quantizeVectorAvx512(const float* x, int cols, int groupSize,
                                                                       int16_t* values, float* scales, float* groupSums)
{
    alignas(64) static constexpr int16_t evenIndex[32] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20,
                                                          22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42,
                                                          44, 46, 48, 50, 52, 54, 56, 58, 60, 62};
    const __m512i even = _mm512_load_si512(evenIndex);
    const __m512i odd = _mm512_add_epi16(even, _mm512_set1_epi16(1));
    for (int g = 0; g < cols / groupSize; ++g) {
        const float* group = x + std::size_t(g) * groupSize;
        __m512 largest = _mm512_setzero_ps(), sum = _mm512_setzero_ps();
        for (int k = 0; k < groupSize; k += 16) {
            const __m512 v = _mm512_loadu_ps(group + k);
            largest = _mm512_max_ps(largest, _mm512_abs_ps(v));
            sum = _mm512_add_ps(sum, v);
        }
        const float step = _mm512_reduce_max_ps(largest) / 32767.0f;
        scales[g] = step;
        groupSums[g] = _mm512_reduce_add_ps(sum);
        const __m512 inverse = _mm512_set1_ps(step > 0 ? 1.0f / step : 0.0f);
        const auto convert = [&](int k) __attribute__((target("avx512f,avx512bw"))) {
            const __m256i low = _mm512_cvtsepi32_epi16(_mm512_cvtps_epi32(_mm512_mul_ps(_mm512_loadu_ps(group + k), inverse)));
            const __m256i high =
                _mm512_cvtsepi32_epi16(_mm512_cvtps_epi32(_mm512_mul_ps(_mm512_loadu_ps(group + k + 16), inverse)));
            return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
        };
        for (int k = 0; k < groupSize; k += 64) {
            const __m512i first = convert(k), second = convert(k + 32);
            int16_t* out = values + std::size_t(g) * groupSize + k;
            _mm512_storeu_si512(out, _mm512_permutex2var_epi16(first, even, second));
            _mm512_storeu_si512(out + 32, _mm512_permutex2var_epi16(first, odd, second));
        }
    }
}
#endif

// Σ code·x over 32 codes, as eight 32-bit partial sums; x is in the even/odd order.
__attribute__((target("avx2,fma"))) __m256i codesTimes(const uint8_t* codes, __m256i even, __m256i odd)
{
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes));
    const __m256i low = _mm256_and_si256(words, _mm256_set1_epi16(0x00ff));
    const __m256i high = _mm256_srli_epi16(words, 8);
    return _mm256_add_epi32(_mm256_madd_epi16(low, even), _mm256_madd_epi16(high, odd));
}

// Four rows at once so each load of x serves all of them; named accumulators stay in registers.
__attribute__((target("avx2,fma"))) void affineFourRowsAvx2(const WeightMatrix& w, const QuantizedVector& x,
                                                              const float* groupSums, int r, float* out)
{
    const int cols = w.cols();
    const int groupSize = w.groupSize();
    const int groups = cols / groupSize;
    const uint8_t* c0 = w.codes() + std::size_t(r) * cols;
    const uint8_t* c1 = c0 + cols;
    const uint8_t* c2 = c1 + cols;
    const uint8_t* c3 = c2 + cols;
    const std::size_t group = std::size_t(r) * groups;
    const int16_t* xs = x.values;
    const std::size_t ahead = prefetchAhead(cols);
    __m256 t0 = _mm256_setzero_ps(), t1 = t0, t2 = t0, t3 = t0;
    float bias0 = 0, bias1 = 0, bias2 = 0, bias3 = 0;
    for (int g = 0; g < groups; ++g) {
        __m256i d0 = _mm256_setzero_si256(), d1 = d0, d2 = d0, d3 = d0;
        const int end = (g + 1) * groupSize;
        for (int k = g * groupSize; k < end; k += 64) {
            _mm_prefetch(reinterpret_cast<const char*>(c0 + k + ahead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(c1 + k + ahead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(c2 + k + ahead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(c3 + k + ahead), _MM_HINT_T0);
        }
        for (int k = g * groupSize; k < end; k += 32) {
            const __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs + k));
            const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs + k + 16));
            d0 = _mm256_add_epi32(d0, codesTimes(c0 + k, even, odd));
            d1 = _mm256_add_epi32(d1, codesTimes(c1 + k, even, odd));
            d2 = _mm256_add_epi32(d2, codesTimes(c2 + k, even, odd));
            d3 = _mm256_add_epi32(d3, codesTimes(c3 + k, even, odd));
        }
        const float step = x.scales[g];
        const float sum = groupSums[g];
        t0 = _mm256_fmadd_ps(_mm256_cvtepi32_ps(d0), _mm256_set1_ps(w.scale(group + g) * step), t0);
        t1 = _mm256_fmadd_ps(_mm256_cvtepi32_ps(d1), _mm256_set1_ps(w.scale(group + groups + g) * step), t1);
        t2 = _mm256_fmadd_ps(_mm256_cvtepi32_ps(d2), _mm256_set1_ps(w.scale(group + 2 * groups + g) * step), t2);
        t3 = _mm256_fmadd_ps(_mm256_cvtepi32_ps(d3), _mm256_set1_ps(w.scale(group + 3 * groups + g) * step), t3);
        bias0 += w.bias(group + g) * sum;
        bias1 += w.bias(group + groups + g) * sum;
        bias2 += w.bias(group + 2 * groups + g) * sum;
        bias3 += w.bias(group + 3 * groups + g) * sum;
    }
    out[r] = horizontalSum(t0) + bias0;
    out[r + 1] = horizontalSum(t1) + bias1;
    out[r + 2] = horizontalSum(t2) + bias2;
    out[r + 3] = horizontalSum(t3) + bias3;
}

__attribute__((target("avx2,fma"))) void affineRowAvx2(const WeightMatrix& w, const QuantizedVector& x,
                                                         const float* groupSums, int r, float* out)
{
    const int cols = w.cols();
    const int groupSize = w.groupSize();
    const int groups = cols / groupSize;
    const uint8_t* code = w.codes() + std::size_t(r) * cols;
    const std::size_t group = std::size_t(r) * groups;
    __m256 total = _mm256_setzero_ps();
    float biasSum = 0;
    for (int g = 0; g < groups; ++g) {
        __m256i dot = _mm256_setzero_si256();
        for (int k = g * groupSize; k < (g + 1) * groupSize; k += 32) {
            const int16_t* xs = x.values + k;
            dot = _mm256_add_epi32(dot, codesTimes(code + k, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs)),
                                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs + 16))));
        }
        total = _mm256_fmadd_ps(_mm256_cvtepi32_ps(dot), _mm256_set1_ps(w.scale(group + g) * x.scales[g]), total);
        biasSum += w.bias(group + g) * groupSums[g];
    }
    out[r] = horizontalSum(total) + biasSum;
}

__attribute__((target("avx2,fma"))) void affineRowsAvx2(const WeightMatrix& w, const QuantizedVector& x,
                                                          const float* groupSums, int r0, int r1, float* out)
{
    int r = r0;
    for (; r + 4 <= r1; r += 4)
        affineFourRowsAvx2(w, x, groupSums, r, out);
    for (; r < r1; ++r)
        affineRowAvx2(w, x, groupSums, r, out);
}

// Σ code·x over 64 codes added to `sum`, with the fused 512-bit integer dot product.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) __m512i addCodesTimes(__m512i sum, const uint8_t* codes,
                                                                               __m512i even, __m512i odd)
{
    const __m512i words = _mm512_loadu_si512(codes);
    const __m512i low = _mm512_and_si512(words, _mm512_set1_epi16(0x00ff));
    const __m512i high = _mm512_srli_epi16(words, 8);
    return _mm512_dpwssd_epi32(_mm512_dpwssd_epi32(sum, low, even), high, odd);
}

// affineFourRowsAvx2 with 64 codes a step; groups are whole steps.
// One row at a time: the codes then stream from memory in address order, which the prefetchers
// serve about twice as fast as rows read side by side. The vector stays in the first-level cache.
// Per-row work is kept off long dependency chains (four running totals, group terms sixteen at a
// time) so that one core keeps up with its share of the memory bandwidth.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) void affineRowsAvx512(const WeightMatrix& w,
                                                                               const QuantizedVector& x,
                                                                               const float* groupSums, int r0, int r1,
                                                                               float* out)
{
    const int cols = w.cols();
    const int groupSize = w.groupSize();
    const int groups = cols / groupSize;
    const int16_t* xs = x.values;
    thread_local std::vector<float> combined;
    combined.resize(std::size_t(ceilDiv(groups, 16)) * 16);
    const auto groupTerm = [&](const uint8_t* code, int g, __m512 total)
                               __attribute__((target("avx512f,avx512bw,avx512vnni"))) {
        __m512i dot = _mm512_setzero_si512();
        for (int k = g * groupSize; k < (g + 1) * groupSize; k += 64) {
            _mm_prefetch(reinterpret_cast<const char*>(code + rowPrefetchBytes + k), _MM_HINT_T1);
            _mm_prefetch(reinterpret_cast<const char*>(code + nearPrefetchBytes + k), _MM_HINT_T0);
            dot = addCodesTimes(dot, code + k, _mm512_loadu_si512(xs + k), _mm512_loadu_si512(xs + k + 32));
        }
        return _mm512_fmadd_ps(_mm512_cvtepi32_ps(dot), _mm512_set1_ps(combined[g]), total);
    };
    for (int r = r0; r < r1; ++r) {
        const uint8_t* code = w.codes() + std::size_t(r) * cols;
        const uint32_t* words = w.groupWords() + std::size_t(r) * groups;
        // Each group's weight scale times the vector's step, and Σ bias·(sum of the group's x);
        // the BF16 scale and bias of a word widen by a shift and a mask.
        __m512 biasTotal = _mm512_setzero_ps();
        for (int g = 0; g < groups; g += 16) {
            const __mmask16 valid = groups - g >= 16 ? __mmask16(0xffff) : __mmask16((1u << (groups - g)) - 1);
            const __m512i pair = _mm512_maskz_loadu_epi32(valid, words + g);
            const __m512 scale = _mm512_castsi512_ps(_mm512_slli_epi32(pair, 16));
            const __m512 bias = _mm512_castsi512_ps(_mm512_and_si512(pair, _mm512_set1_epi32(int(0xffff0000u))));
            _mm512_storeu_ps(combined.data() + g, _mm512_mul_ps(scale, _mm512_maskz_loadu_ps(valid, x.scales + g)));
            biasTotal = _mm512_fmadd_ps(bias, _mm512_maskz_loadu_ps(valid, groupSums + g), biasTotal);
        }
        __m512 t0 = _mm512_setzero_ps(), t1 = t0, t2 = t0, t3 = t0;
        int g = 0;
        for (; g + 4 <= groups; g += 4) {
            t0 = groupTerm(code, g, t0);
            t1 = groupTerm(code, g + 1, t1);
            t2 = groupTerm(code, g + 2, t2);
            t3 = groupTerm(code, g + 3, t3);
        }
        for (; g < groups; ++g)
            t0 = groupTerm(code, g, t0);
        const __m512 total = _mm512_add_ps(_mm512_add_ps(t0, t1), _mm512_add_ps(t2, t3));
        out[r] = _mm512_reduce_add_ps(_mm512_add_ps(total, biasTotal));
    }
}

// Eight consecutive weights of row r from column k, as floats; 8-bit rows use group g's scale and bias.
__attribute__((target("avx2,fma,f16c"))) __m256 loadEightWeights(const WeightMatrix& w, int r, int k, int g)
{
    const std::size_t at = std::size_t(r) * w.cols() + k;
    switch (w.format()) {
    case WeightFormat::f32:
        return _mm256_loadu_ps(reinterpret_cast<const float*>(w.codes()) + at);
    case WeightFormat::bf16:
        return _mm256_castsi256_ps(_mm256_slli_epi32(
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w.codes() + 2 * at))), 16));
    case WeightFormat::f16:
        return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w.codes() + 2 * at)));
    case WeightFormat::affine8: {
        const std::size_t group = std::size_t(r) * (w.cols() / w.groupSize()) + g;
        const __m256 codes =
            _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w.codes() + at))));
        return _mm256_fmadd_ps(codes, _mm256_set1_ps(w.scale(group)), _mm256_set1_ps(w.bias(group)));
    }
    }
    return _mm256_setzero_ps();
}

__attribute__((target("avx2,fma"))) void transposeEight(__m256& r0, __m256& r1, __m256& r2, __m256& r3, __m256& r4,
                                                          __m256& r5, __m256& r6, __m256& r7)
{
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xee);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xee);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xee);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xee);
    r0 = _mm256_permute2f128_ps(u0, u4, 0x20);
    r1 = _mm256_permute2f128_ps(u1, u5, 0x20);
    r2 = _mm256_permute2f128_ps(u2, u6, 0x20);
    r3 = _mm256_permute2f128_ps(u3, u7, 0x20);
    r4 = _mm256_permute2f128_ps(u0, u4, 0x31);
    r5 = _mm256_permute2f128_ps(u1, u5, 0x31);
    r6 = _mm256_permute2f128_ps(u2, u6, 0x31);
    r7 = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// packWeights for eight rows at a time: converts 8×8 blocks and transposes them in registers.
__attribute__((target("avx2,fma,f16c"))) void packWeightsAvx2(const WeightMatrix& w, int n0, int count, int k0,
                                                                int depth, float* packed)
{
    const int padded = ceilDiv(count, tileCols) * tileCols;
    const int groupSize = w.format() == WeightFormat::affine8 ? w.groupSize() : depth + k0 + 8;
    const int whole = depth / 8 * 8;
    for (int j0 = 0; j0 < padded; j0 += 8) {
        float* base = packed + std::size_t(j0 / tileCols) * depth * tileCols + j0 % tileCols;
        const int valid = std::max(0, std::min(8, count - j0));
        const auto load = [&](int i, int k, int g) __attribute__((target("avx2,fma,f16c"))) {
            return i < valid ? loadEightWeights(w, n0 + j0 + i, k0 + k, g) : _mm256_setzero_ps();
        };
        for (int k = 0; k < whole; k += 8) {
            const int g = (k0 + k) / groupSize;
            __m256 r0 = load(0, k, g), r1 = load(1, k, g), r2 = load(2, k, g), r3 = load(3, k, g);
            __m256 r4 = load(4, k, g), r5 = load(5, k, g), r6 = load(6, k, g), r7 = load(7, k, g);
            transposeEight(r0, r1, r2, r3, r4, r5, r6, r7);
            float* dst = base + std::size_t(k) * tileCols;
            _mm256_storeu_ps(dst, r0);
            _mm256_storeu_ps(dst + tileCols, r1);
            _mm256_storeu_ps(dst + 2 * tileCols, r2);
            _mm256_storeu_ps(dst + 3 * tileCols, r3);
            _mm256_storeu_ps(dst + 4 * tileCols, r4);
            _mm256_storeu_ps(dst + 5 * tileCols, r5);
            _mm256_storeu_ps(dst + 6 * tileCols, r6);
            _mm256_storeu_ps(dst + 7 * tileCols, r7);
        }
        if (whole == depth)
            continue;
        float tail[8];
        for (int i = 0; i < 8; ++i) {
            if (i < valid)
                w.readRow(n0 + j0 + i, k0 + whole, depth - whole, tail);
            else
                std::fill(tail, tail + 8, 0.0f);
            for (int k = whole; k < depth; ++k)
                base[std::size_t(k) * tileCols + i] = tail[k - whole];
        }
    }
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

// Rows of a matrix in a format other than 8-bit, one at a time.
void denseRows(const float* x, const WeightMatrix& w, int r0, int r1, float* out)
{
    thread_local std::vector<float> row;
    row.resize(std::size_t(w.cols()));
    for (int r = r0; r < r1; ++r) {
        w.readRow(r, 0, w.cols(), row.data());
        out[r] = vectormath::dot(x, row.data(), w.cols());
    }
}

// A few ranges per thread: enough to even out threads that start late, few enough that handing
// them out costs little next to streaming their codes.
constexpr int tasksPerThread = 3;

// What prefetchRows asks for at each step.
constexpr std::size_t prefetchStepBytes = 4096;

} // namespace

bool supports(InstructionSet isa)
{
#ifdef MURVEL_X86
    // clang's feature query knows neither F16C nor AVX-VNNI: ask the processor.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool f16c = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C);
    // AVX-VNNI is bit 4 of EAX in leaf 7, subleaf 1.
    const bool avxVnni = __get_cpuid_count(7, 1, &eax, &ebx, &ecx, &edx) && (eax & (1u << 4));
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && f16c;
    switch (isa) {
    case InstructionSet::portable:
        return true;
    case InstructionSet::avx2:
        return avx2;
    case InstructionSet::avxVnni:
        return avx2 && avxVnni;
    case InstructionSet::avx512:
        return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
               && __builtin_cpu_supports("avx512vnni");
    case InstructionSet::amx:
        return supports(InstructionSet::avx512) && TileUnit::available();
    }
    return false;
#else
    return isa == InstructionSet::portable;
#endif
}

InstructionSet bestInstructionSet()
{
    for (InstructionSet isa : {InstructionSet::amx, InstructionSet::avx512, InstructionSet::avxVnni, InstructionSet::avx2})
        if (supports(isa))
            return isa;
    return InstructionSet::portable;
}

MatrixKernels::MatrixKernels(ThreadPool& pool, InstructionSet isa, std::shared_ptr<ScratchMemory> scratch)
    : pool_(pool), isa_(supports(isa) ? isa : bestInstructionSet()), scratch_(std::move(scratch))
{
}

void MatrixKernels::multiply(const float* a, int m, int lda, const WeightMatrix& w, const float* bias, float* out,
                             int ldo) const
{
    if (m <= 0 || w.rows() == 0)
        return;
    // A few rows stream the 8-bit codes straight from memory; more rows share each code in integer
    // dot products.
    if (w.format() == WeightFormat::affine8 && m <= 3) {
        for (int i = 0; i < m; ++i)
            multiplyVector(a + std::size_t(i) * lda, w, bias, out + std::size_t(i) * ldo);
        return;
    }
    if (IntegerProduct::suits(w))
        return IntegerProduct(pool_, isa_, *scratch_).multiply(a, m, lda, w, bias, out, ldo);
    if (Bf16Product::suits(w, isa_))
        return Bf16Product(pool_, isa_, *scratch_).multiply(a, m, lda, w, bias, out, ldo);
    multiplyBlocked(a, m, lda, w, bias, out, ldo);
}

void MatrixKernels::multiplyVector(const float* x, const WeightMatrix& w, const float* bias, float* out) const
{
    Operand operand;
    prepare(x, w, operand);
    const int chunk = rowsPerTask(w.rows());
    pool_.run(std::size_t(ceilDiv(w.rows(), chunk)), [&](std::size_t task) {
        const int r0 = int(task) * chunk;
        const int r1 = std::min(w.rows(), r0 + chunk);
        multiplyRows(operand, w, r0, r1, out);
        if (bias)
            for (int r = r0; r < r1; ++r)
                out[r] += bias[r];
    });
}

void MatrixKernels::prepare(const float* x, const WeightMatrix& w, Operand& operand) const
{
    beginOperand(w, operand);
    layOut(x, operand, 0, w.cols());
}

void MatrixKernels::beginOperand(const WeightMatrix& w, Operand& operand) const
{
    using Layout = Operand::Layout;
    const int cols = w.cols();
    operand.x_.resize(std::size_t(cols));
    operand.groupSize_ = 0;
    operand.layout_ = Layout::floats;
    if (w.format() != WeightFormat::affine8)
        return;
    const int groupSize = w.groupSize();
    const int groups = cols / groupSize;
    operand.groupSize_ = groupSize;
    operand.groupSums_.resize(std::size_t(groups));
    // Integer products need whole 32-code steps and groups small enough not to overflow.
    if (isa_ < InstructionSet::avx2 || groupSize % 32 != 0 || groupSize > 1024)
        return;
    operand.words_.resize(std::size_t(cols));
    operand.steps_.resize(std::size_t(groups));
    operand.layout_ = isa_ >= InstructionSet::avx512 && groupSize % 64 == 0 ? Layout::wideWords : Layout::words;
}

void MatrixKernels::layOut(const float* x, Operand& operand, int k0, int k1) const
{
    using Layout = Operand::Layout;
    std::copy(x + k0, x + k1, operand.x_.begin() + k0);
    const int groupSize = operand.groupSize_;
    if (groupSize == 0)
        return;
    const int g0 = k0 / groupSize;
#ifdef MURVEL_X86
    if (operand.layout_ == Layout::wideWords) {
        quantizeVectorAvx512(x + k0, k1 - k0, groupSize, operand.words_.data() + k0, operand.steps_.data() + g0,
                             operand.groupSums_.data() + g0);
        return;
    }
#endif
    for (int g = g0; g < k1 / groupSize; ++g) {
        float sum = 0;
        for (int k = 0; k < groupSize; ++k)
            sum += x[g * groupSize + k];
        operand.groupSums_[g] = sum;
    }
    if (operand.layout_ == Layout::words)
        quantizeVector(x + k0, k1 - k0, groupSize, operand.words_.data() + k0, operand.steps_.data() + g0);
}

void MatrixKernels::multiplyRows(const Operand& x, const WeightMatrix& w, int r0, int r1, float* out) const
{
    if (w.format() != WeightFormat::affine8)
        return denseRows(x.x_.data(), w, r0, r1, out);
    if (x.groupSize_ != w.groupSize()) {
        // Laid out for another group size: the sums are worked out here instead.
        std::vector<float> groupSums(std::size_t(w.cols() / w.groupSize()), 0.0f);
        for (int k = 0; k < w.cols(); ++k)
            groupSums[k / w.groupSize()] += x.x_[k];
        return affineRowsPortable(w, x.x_.data(), groupSums.data(), r0, r1, out);
    }
    using Layout = Operand::Layout;
    switch (x.layout_) {
#ifdef MURVEL_X86
    case Layout::wideWords:
        return affineRowsAvx512(w, {x.words_.data(), x.steps_.data()}, x.groupSums_.data(), r0, r1, out);
    case Layout::words:
        return affineRowsAvx2(w, {x.words_.data(), x.steps_.data()}, x.groupSums_.data(), r0, r1, out);
#endif
    default:
        return affineRowsPortable(w, x.x_.data(), x.groupSums_.data(), r0, r1, out);
    }
}

bool MatrixKernels::prefetchRows(const WeightMatrix& w, int r0, int r1, int step)
{
    const std::size_t rowBytes = w.format() == WeightFormat::affine8 ? std::size_t(w.cols())
                                 : w.format() == WeightFormat::f32   ? std::size_t(w.cols()) * 4
                                                                     : std::size_t(w.cols()) * 2;
    const char* begin = reinterpret_cast<const char*>(w.codes()) + std::size_t(r0) * rowBytes;
    const std::size_t bytes = std::size_t(r1 - r0) * rowBytes;
    const std::size_t from = std::size_t(step) * prefetchStepBytes;
    if (from >= bytes)
        return false;
#ifdef MURVEL_X86
    if (step == 0 && w.format() == WeightFormat::affine8) {
        const std::size_t groups = std::size_t(w.cols() / w.groupSize());
        for (std::size_t b = 0; b < std::size_t(r1 - r0) * groups * sizeof(uint32_t); b += 64)
            _mm_prefetch(reinterpret_cast<const char*>(w.groupWords() + r0 * groups) + b, _MM_HINT_T1);
    }
    for (std::size_t b = from; b < std::min(bytes, from + prefetchStepBytes); b += 64)
        _mm_prefetch(begin + b, _MM_HINT_T1);
#else
    (void)begin;
#endif
    return from + prefetchStepBytes < bytes;
}

int MatrixKernels::rowsPerTask(int rows, int alignment) const
{
    const int perTask = std::max(16, ceilDiv(rows, int(pool_.size()) * tasksPerThread));
    // Rounded down: rounding up to a wide alignment left as few as two tasks a thread to even out.
    return std::max(alignment, perTask / alignment * alignment);
}

void MatrixKernels::multiplyBlocked(const float* a, int m, int lda, const WeightMatrix& w, const float* bias,
                                    float* out, int ldo) const
{
    const int depth = w.cols();
    const int n = w.rows();
    // Every element is written by packRows, so the buffer starts uninitialised.
    const auto packedRows = std::make_unique_for_overwrite<float[]>(std::size_t(ceilDiv(m, tileRows)) * tileRows * depth);
    packRows(pool_, a, m, lda, depth, packedRows.get());

    // Few rows: every task covers all of them, so each weight block is unpacked once; narrower
    // column blocks then keep all threads busy.
    const int rows = m <= sharedRowLimit ? ceilDiv(m, tileRows) * tileRows : rowBlock;
    const int rowBlocks = ceilDiv(m, rows);
    const int wide = ceilDiv(n, colBlock) * rowBlocks >= 2 * int(pool_.size()) ? colBlock : colBlock / 2;
    const int colBlocks = ceilDiv(n, wide);
    auto tile = tilePortable;
    bool vectorPacking = false;
#ifdef MURVEL_X86
    if (isa_ >= InstructionSet::avx2) {
        tile = tileAvx2;
        // Eight weights of a row must share one group.
        vectorPacking = w.format() != WeightFormat::affine8 || w.groupSize() % 8 == 0;
    }
#else
    (void)vectorPacking;
#endif
    pool_.run(std::size_t(rowBlocks) * colBlocks, [&](std::size_t task) {
        thread_local std::vector<float> packed(std::size_t(colBlock) * depthBlock);
        const int i0 = int(task / colBlocks) * rows;
        const int blockRows = std::min(rows, m - i0);
        const int n0 = int(task % colBlocks) * wide;
        const int cols = std::min(wide, n - n0);
        for (int i = i0; i < i0 + blockRows; ++i) {
            float* dst = out + std::size_t(i) * ldo + n0;
            if (bias)
                std::memcpy(dst, bias + n0, std::size_t(cols) * sizeof(float));
            else
                std::fill(dst, dst + cols, 0.0f);
        }
        for (int k0 = 0; k0 < depth; k0 += depthBlock) {
            const int kc = std::min(depthBlock, depth - k0);
            if (vectorPacking)
                packWeightsAvx2(w, n0, cols, k0, kc, packed.data());
            else
                packWeights(w, n0, cols, k0, kc, packed.data());
            for (int s = i0 / tileRows; s * tileRows < i0 + blockRows; ++s) {
                const float* strip = packedRows.get() + std::size_t(s) * depth * tileRows + std::size_t(k0) * tileRows;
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
