#include "asr/VectorMath.h"

#include "asr/MatrixKernels.h"
#include "asr/SafeTensorsFile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#define MURVEL_X86 1
#endif

namespace murvel::asr::vectormath {

namespace {

double sumOfSquaresPortable(const float* x, int n)
{
    double squares = 0;
    for (int i = 0; i < n; ++i)
        squares += double(x[i]) * x[i];
    return squares;
}

float dotPortable(const float* a, const float* b, int n)
{
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

void addScaledPortable(float* y, const float* x, float alpha, int n)
{
    for (int i = 0; i < n; ++i)
        y[i] += alpha * x[i];
}

void weightedSumPortable(float* y, const float* weights, const float* rows, std::size_t stride, int count, int n)
{
    std::fill(y, y + n, 0.0f);
    for (int j = 0; j < count; ++j)
        addScaledPortable(y, rows + j * stride, weights[j], n);
}

void dotEachPortable(const float* x, int queries, const uint16_t* rows, int count, int n, float scale, float* out,
                     std::size_t outStride)
{
    for (int j = 0; j < count; ++j)
        for (int q = 0; q < queries; ++q) {
            float sum = 0;
            for (int i = 0; i < n; ++i)
                sum += x[std::size_t(q) * n + i] * f16ToFloat(rows[std::size_t(j) * n + i]);
            out[q * outStride + j] = scale * sum;
        }
}

void addWeightedPortable(float* y, int queries, const uint16_t* rows, const float* weights, std::size_t weightStride,
                         int count, int n)
{
    for (int j = 0; j < count; ++j)
        for (int q = 0; q < queries; ++q)
            for (int i = 0; i < n; ++i)
                y[std::size_t(q) * n + i] += weights[q * weightStride + j] * f16ToFloat(rows[std::size_t(j) * n + i]);
}

void toHalvesPortable(const float* x, int n, uint16_t* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = floatToF16(x[i]);
}

float exponentialsPortable(float* x, int n, float shift)
{
    float sum = 0;
    for (int i = 0; i < n; ++i) {
        x[i] = std::exp(x[i] - shift);
        sum += x[i];
    }
    return sum;
}

void siluGatePortable(float* gate, const float* up, int n)
{
    for (int i = 0; i < n; ++i)
        gate[i] = gate[i] / (1.0f + std::exp(-gate[i])) * up[i];
}

void geluPortable(float* x, long n)
{
    for (long i = 0; i < n; ++i)
        x[i] = 0.5f * x[i] * std::erfc(-x[i] * float(M_SQRT1_2));
}

#ifdef MURVEL_X86

__attribute__((target("avx2,fma"))) float sumOf(__m256 v)
{
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
    return _mm_cvtss_f32(s);
}

__attribute__((target("avx2,fma"))) float dotAvx2(const float* a, const float* b, int n)
{
    __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), s0);
        s1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), s1);
    }
    for (; i + 8 <= n; i += 8)
        s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), s0);
    float sum = sumOf(_mm256_add_ps(s0, s1));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

// In doubles, as the portable loop sums them, but in four independent chains: one chain of
// additions held the step's serial normalisations to its latency.
__attribute__((target("avx2,fma"))) double sumOfSquaresAvx2(const float* x, int n)
{
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    const auto square = [](__m128 v, __m256d sum) __attribute__((target("avx2,fma"))) {
        const __m256d d = _mm256_cvtps_pd(v);
        return _mm256_fmadd_pd(d, d, sum);
    };
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = square(_mm_loadu_ps(x + i), s0);
        s1 = square(_mm_loadu_ps(x + i + 4), s1);
        s2 = square(_mm_loadu_ps(x + i + 8), s2);
        s3 = square(_mm_loadu_ps(x + i + 12), s3);
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, _mm256_add_pd(_mm256_add_pd(s0, s1), _mm256_add_pd(s2, s3)));
    double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < n; ++i)
        sum += double(x[i]) * x[i];
    return sum;
}

__attribute__((target("avx2,fma"))) void addScaledAvx2(float* y, const float* x, float alpha, int n)
{
    const __m256 a = _mm256_set1_ps(alpha);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, _mm256_fmadd_ps(a, _mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)));
    for (; i < n; ++i)
        y[i] += alpha * x[i];
}

// Columns [i, i + 8·vectors) of the weighted sum, held in registers over all the rows.
template <int vectors>
__attribute__((target("avx2,fma"))) void weightedColumns(float* y, const float* weights, const float* rows,
                                                         std::size_t stride, int count, int i)
{
    __m256 sums[vectors];
    for (__m256& sum : sums)
        sum = _mm256_setzero_ps();
    for (int j = 0; j < count; ++j) {
        const __m256 weight = _mm256_set1_ps(weights[j]);
        const float* row = rows + j * stride + i;
#pragma unroll
        for (int c = 0; c < vectors; ++c)
            sums[c] = _mm256_fmadd_ps(weight, _mm256_loadu_ps(row + 8 * c), sums[c]);
    }
#pragma unroll
    for (int c = 0; c < vectors; ++c)
        _mm256_storeu_ps(y + i + 8 * c, sums[c]);
}

// Eight sums at a time keep the multiply-adds from waiting on each other.
__attribute__((target("avx2,fma"))) void weightedSumAvx2(float* y, const float* weights, const float* rows,
                                                         std::size_t stride, int count, int n)
{
    int i = 0;
    for (; i + 64 <= n; i += 64)
        weightedColumns<8>(y, weights, rows, stride, count, i);
    for (; i + 8 <= n; i += 8)
        weightedColumns<1>(y, weights, rows, stride, count, i);
    weightedSumPortable(y + i, weights, rows + i, stride, count, n - i);
}

// Attention reads keys and values that the weights streamed since have pushed out of the caches,
// and one pass over them is too short for the hardware prefetcher: rows this far ahead are asked
// for as the rows before them are read.
constexpr int rowsAhead = 16;
// Halves in a cache line.
constexpr int lineHalves = 32;

__attribute__((target("avx2,fma,f16c"))) __m256 loadHalves(const uint16_t* halves)
{
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(halves)));
}

// Four rows at a time, so that each load of x serves four independent sums; the other queries
// find the four rows in the first-level cache.
__attribute__((target("avx2,fma,f16c"))) void dotEachAvx2(const float* x, int queries, const uint16_t* rows,
                                                            int count, int n, float scale, float* out,
                                                            std::size_t outStride)
{
    if (n % lineHalves != 0)
        return dotEachPortable(x, queries, rows, count, n, scale, out, outStride);
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        const uint16_t* r0 = rows + std::size_t(j) * n;
        const uint16_t* r1 = r0 + n;
        const uint16_t* r2 = r1 + n;
        const uint16_t* r3 = r2 + n;
        for (int q = 0; q < queries; ++q) {
            const float* xq = x + std::size_t(q) * n;
            __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
            for (int i = 0; i < n; i += 8) {
                if (q == 0 && i % lineHalves == 0)
                    for (const uint16_t* row : {r0, r1, r2, r3})
                        _mm_prefetch(reinterpret_cast<const char*>(row + rowsAhead * n + i), _MM_HINT_T0);
                const __m256 v = _mm256_loadu_ps(xq + i);
                s0 = _mm256_fmadd_ps(v, loadHalves(r0 + i), s0);
                s1 = _mm256_fmadd_ps(v, loadHalves(r1 + i), s1);
                s2 = _mm256_fmadd_ps(v, loadHalves(r2 + i), s2);
                s3 = _mm256_fmadd_ps(v, loadHalves(r3 + i), s3);
            }
            float* o = out + q * outStride + j;
            o[0] = scale * sumOf(s0);
            o[1] = scale * sumOf(s1);
            o[2] = scale * sumOf(s2);
            o[3] = scale * sumOf(s3);
        }
    }
    if (j < count)
        dotEachPortable(x, queries, rows + std::size_t(j) * n, count - j, n, scale, out + j, outStride);
}

// 32 values of y for `Queries` queries at once, kept in registers over all the rows: the
// queries' sums are independent chains of additions, and each load of a row serves all of them.
// The first pass also asks for whole rows ahead, for the passes after it to find.
template<int Queries>
__attribute__((target("avx2,fma,f16c"))) void addWeightedChunk(float* y, const uint16_t* rows, const float* weights,
                                                                 std::size_t weightStride, int count, int n, int i,
                                                                 bool first)
{
    __m256 acc[Queries][4];
    for (int q = 0; q < Queries; ++q)
        for (int part = 0; part < 4; ++part)
            acc[q][part] = _mm256_loadu_ps(y + std::size_t(q) * n + i + 8 * part);
    for (int j = 0; j < count; ++j) {
        const uint16_t* row = rows + std::size_t(j) * n + i;
        if (first)
            for (int k = 0; k < n; k += lineHalves)
                _mm_prefetch(reinterpret_cast<const char*>(row - i + rowsAhead * n + k), _MM_HINT_T0);
        const __m256 r[4] = {loadHalves(row), loadHalves(row + 8), loadHalves(row + 16), loadHalves(row + 24)};
        for (int q = 0; q < Queries; ++q) {
            const __m256 w = _mm256_broadcast_ss(weights + q * weightStride + j);
            for (int part = 0; part < 4; ++part)
                acc[q][part] = _mm256_fmadd_ps(w, r[part], acc[q][part]);
        }
    }
    for (int q = 0; q < Queries; ++q)
        for (int part = 0; part < 4; ++part)
            _mm256_storeu_ps(y + std::size_t(q) * n + i + 8 * part, acc[q][part]);
}

__attribute__((target("avx2,fma,f16c"))) void addWeightedAvx2(float* y, int queries, const uint16_t* rows,
                                                                const float* weights, std::size_t weightStride,
                                                                int count, int n)
{
    if (n % lineHalves != 0)
        return addWeightedPortable(y, queries, rows, weights, weightStride, count, n);
    for (int i = 0; i < n; i += 32) {
        int q = 0;
        for (; q + 2 <= queries; q += 2)
            addWeightedChunk<2>(y + std::size_t(q) * n, rows, weights + q * weightStride, weightStride, count, n, i,
                                i == 0 && q == 0);
        if (q < queries)
            addWeightedChunk<1>(y + std::size_t(q) * n, rows, weights + q * weightStride, weightStride, count, n, i,
                                i == 0 && q == 0);
    }
}

__attribute__((target("avx512f"))) __m512 loadSixteenHalves(const uint16_t* halves)
{
    return _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(halves)));
}

// Scores of `Rows` rows from row j for `Queries` queries: each row's halves are widened once for
// all the queries sharing them.
template<int Queries, int Rows>
__attribute__((target("avx512f"))) void dotRowsAvx512(const float* x, const uint16_t* rows, int j, int n, float scale,
                                                       float* out, std::size_t outStride)
{
    __m512 sums[Queries][Rows];
    for (int q = 0; q < Queries; ++q)
        for (int r = 0; r < Rows; ++r)
            sums[q][r] = _mm512_setzero_ps();
    const uint16_t* first = rows + std::size_t(j) * n;
    for (int i = 0; i < n; i += 16) {
        if (i % lineHalves == 0)
            for (int r = 0; r < Rows; ++r)
                _mm_prefetch(reinterpret_cast<const char*>(first + (rowsAhead + r) * n + i), _MM_HINT_T0);
        __m512 row[Rows];
        for (int r = 0; r < Rows; ++r)
            row[r] = loadSixteenHalves(first + std::size_t(r) * n + i);
        for (int q = 0; q < Queries; ++q) {
            const __m512 v = _mm512_loadu_ps(x + std::size_t(q) * n + i);
            for (int r = 0; r < Rows; ++r)
                sums[q][r] = _mm512_fmadd_ps(v, row[r], sums[q][r]);
        }
    }
    for (int q = 0; q < Queries; ++q)
        for (int r = 0; r < Rows; ++r)
            out[q * outStride + j + r] = scale * _mm512_reduce_add_ps(sums[q][r]);
}

template<int Queries>
__attribute__((target("avx512f"))) void dotEachQueriesAvx512(const float* x, const uint16_t* rows, int count, int n,
                                                              float scale, float* out, std::size_t outStride)
{
    int j = 0;
    for (; j + 4 <= count; j += 4)
        dotRowsAvx512<Queries, 4>(x, rows, j, n, scale, out, outStride);
    for (; j < count; ++j)
        dotRowsAvx512<Queries, 1>(x, rows, j, n, scale, out, outStride);
}

__attribute__((target("avx512f"))) void dotEachAvx512(const float* x, int queries, const uint16_t* rows, int count,
                                                       int n, float scale, float* out, std::size_t outStride)
{
    if (n % lineHalves != 0)
        return dotEachAvx2(x, queries, rows, count, n, scale, out, outStride);
    int q = 0;
    for (; q + 2 <= queries; q += 2)
        dotEachQueriesAvx512<2>(x + std::size_t(q) * n, rows, count, n, scale, out + q * outStride, outStride);
    if (q < queries)
        dotEachQueriesAvx512<1>(x + std::size_t(q) * n, rows, count, n, scale, out + q * outStride, outStride);
}

// addWeightedChunk over `Parts`·16 values with 512-bit registers: a head of 128 values in one
// pass over the rows.
template<int Queries, int Parts>
__attribute__((target("avx512f"))) void addWeightedChunkAvx512(float* y, const uint16_t* rows, const float* weights,
                                                                std::size_t weightStride, int count, int n, int i,
                                                                bool first)
{
    __m512 acc[Queries][Parts];
    for (int q = 0; q < Queries; ++q)
        for (int part = 0; part < Parts; ++part)
            acc[q][part] = _mm512_loadu_ps(y + std::size_t(q) * n + i + 16 * part);
    for (int j = 0; j < count; ++j) {
        const uint16_t* row = rows + std::size_t(j) * n + i;
        if (first)
            for (int k = 0; k < n; k += lineHalves)
                _mm_prefetch(reinterpret_cast<const char*>(row - i + rowsAhead * n + k), _MM_HINT_T0);
        __m512 r[Parts];
        for (int part = 0; part < Parts; ++part)
            r[part] = loadSixteenHalves(row + 16 * part);
        for (int q = 0; q < Queries; ++q) {
            const __m512 w = _mm512_set1_ps(weights[q * weightStride + j]);
            for (int part = 0; part < Parts; ++part)
                acc[q][part] = _mm512_fmadd_ps(w, r[part], acc[q][part]);
        }
    }
    for (int q = 0; q < Queries; ++q)
        for (int part = 0; part < Parts; ++part)
            _mm512_storeu_ps(y + std::size_t(q) * n + i + 16 * part, acc[q][part]);
}

template<int Parts>
__attribute__((target("avx512f"))) void addWeightedPartsAvx512(float* y, int queries, const uint16_t* rows,
                                                                const float* weights, std::size_t weightStride,
                                                                int count, int n)
{
    for (int i = 0; i < n; i += 16 * Parts) {
        int q = 0;
        for (; q + 2 <= queries; q += 2)
            addWeightedChunkAvx512<2, Parts>(y + std::size_t(q) * n, rows, weights + q * weightStride, weightStride,
                                             count, n, i, i == 0 && q == 0);
        if (q < queries)
            addWeightedChunkAvx512<1, Parts>(y + std::size_t(q) * n, rows, weights + q * weightStride, weightStride,
                                             count, n, i, i == 0 && q == 0);
    }
}

__attribute__((target("avx512f"))) void addWeightedAvx512(float* y, int queries, const uint16_t* rows,
                                                           const float* weights, std::size_t weightStride, int count,
                                                           int n)
{
    if (n % 128 == 0)
        return addWeightedPartsAvx512<8>(y, queries, rows, weights, weightStride, count, n);
    if (n % 64 == 0)
        return addWeightedPartsAvx512<4>(y, queries, rows, weights, weightStride, count, n);
    addWeightedAvx2(y, queries, rows, weights, weightStride, count, n);
}

__attribute__((target("avx2,fma,f16c"))) void toHalvesAvx2(const float* x, int n, uint16_t* out)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm256_cvtps_ph(_mm256_loadu_ps(x + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    toHalvesPortable(x + i, n - i, out + i);
}

// exp(x) as 2^k·e^r with |r| ≤ ln2/2 and a degree-6 polynomial for e^r (the Cephes expf
// coefficients). Results below the normal floats are zero: subnormal weights made every
// product with them take a slow microcode path.
__attribute__((target("avx2,fma"))) __m256 exp8(__m256 x)
{
    const __m256 normal = _mm256_cmp_ps(x, _mm256_set1_ps(-87.0f), _CMP_GE_OQ);
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-87.0f)), _mm256_set1_ps(88.3f));
    const __m256 k = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.44269504f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256 r = _mm256_fnmadd_ps(k, _mm256_set1_ps(0.693359375f), x);
    r = _mm256_fnmadd_ps(k, _mm256_set1_ps(-2.12194440e-4f), r);
    __m256 p = _mm256_set1_ps(1.9875691500e-4f);
    for (const float c : {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f})
        p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(c));
    p = _mm256_fmadd_ps(p, _mm256_mul_ps(r, r), _mm256_add_ps(r, _mm256_set1_ps(1.0f)));
    const __m256i power = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(k), _mm256_set1_epi32(127)), 23);
    return _mm256_and_ps(_mm256_mul_ps(p, _mm256_castsi256_ps(power)), normal);
}

__attribute__((target("avx2,fma"))) float exponentialsAvx2(float* x, int n, float shift)
{
    const __m256 s = _mm256_set1_ps(shift);
    __m256 sum = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 e = exp8(_mm256_sub_ps(_mm256_loadu_ps(x + i), s));
        _mm256_storeu_ps(x + i, e);
        sum = _mm256_add_ps(sum, e);
    }
    return sumOf(sum) + exponentialsPortable(x + i, n - i, shift);
}

__attribute__((target("avx2,fma"))) void siluGateAvx2(float* gate, const float* up, int n)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 g = _mm256_loadu_ps(gate + i);
        const __m256 sigmoidDenominator = _mm256_add_ps(one, exp8(_mm256_sub_ps(_mm256_setzero_ps(), g)));
        _mm256_storeu_ps(gate + i, _mm256_mul_ps(_mm256_div_ps(g, sigmoidDenominator), _mm256_loadu_ps(up + i)));
    }
    siluGatePortable(gate + i, up + i, n - i);
}

// GELU as x·Φ(x), with the smaller of Φ(x) and 1 − Φ(x) as erfc(t)/2 for t = |x|/√2:
// erfc(t) = exp(−t²)·R(s) with s = 1/(1 + t/2) in (0, 1], where R is a degree-10 polynomial
// fitted to it over every t ≥ 0 (Chebyshev, within 2.3e-8).
__attribute__((target("avx2,fma"))) void geluAvx2(float* x, long n)
{
    const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    long i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        const __m256 t = _mm256_mul_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), v), _mm256_set1_ps(float(M_SQRT1_2)));
        const __m256 s = _mm256_div_ps(one, _mm256_fmadd_ps(t, half, one));
        __m256 r = _mm256_set1_ps(0.003852315154f);
        for (const float c : {-0.07550229454f, 0.3125908597f, -0.5106695039f, 0.2867033494f, -0.02608773409f,
                              0.2010732249f, 0.2436479826f, 0.2823021993f, 0.2820895664f, 2.162520248e-8f})
            r = _mm256_fmadd_ps(r, s, _mm256_set1_ps(c));
        // exp(−t²) = exp(−x²/2): x² as its rounded value plus the rounding error, whose factor
        // exp(−error/2) is 1 − error/2 to float precision.
        const __m256 square = _mm256_mul_ps(v, v);
        const __m256 error = _mm256_fmsub_ps(v, v, square);
        const __m256 gaussian = exp8(_mm256_mul_ps(square, _mm256_set1_ps(-0.5f)));
        const __m256 tail = _mm256_mul_ps(_mm256_mul_ps(r, half), _mm256_fnmadd_ps(_mm256_mul_ps(error, half), gaussian, gaussian));
        // Φ(x) is the tail for negative x.
        const __m256 phi = _mm256_blendv_ps(_mm256_sub_ps(one, tail), tail, v);
        _mm256_storeu_ps(x + i, _mm256_mul_ps(v, phi));
    }
    geluPortable(x + i, n - i);
}

#endif

using DotFunction = float (*)(const float*, const float*, int);
using SumOfSquaresFunction = double (*)(const float*, int);
using AddScaledFunction = void (*)(float*, const float*, float, int);
using DotEachFunction = void (*)(const float*, int, const uint16_t*, int, int, float, float*, std::size_t);
using AddWeightedFunction = void (*)(float*, int, const uint16_t*, const float*, std::size_t, int, int);
using ToHalvesFunction = void (*)(const float*, int, uint16_t*);
using ExponentialsFunction = float (*)(float*, int, float);
using SiluGateFunction = void (*)(float*, const float*, int);
using GeluFunction = void (*)(float*, long);
using WeightedSumFunction = void (*)(float*, const float*, const float*, std::size_t, int, int);

// With F16C for the halves.
bool hasAvx2()
{
    return supports(InstructionSet::avx2);
}

bool hasAvx512()
{
    return supports(InstructionSet::avx512);
}

#ifdef MURVEL_X86
const DotFunction dotFunction = hasAvx2() ? dotAvx2 : dotPortable;
const SumOfSquaresFunction sumOfSquaresFunction = hasAvx2() ? sumOfSquaresAvx2 : sumOfSquaresPortable;
const AddScaledFunction addScaledFunction = hasAvx2() ? addScaledAvx2 : addScaledPortable;
const DotEachFunction dotEachFunction = hasAvx512() ? dotEachAvx512 : hasAvx2() ? dotEachAvx2 : dotEachPortable;
const AddWeightedFunction addWeightedFunction = hasAvx512() ? addWeightedAvx512
                                                : hasAvx2()  ? addWeightedAvx2
                                                             : addWeightedPortable;
const ExponentialsFunction exponentialsFunction = hasAvx2() ? exponentialsAvx2 : exponentialsPortable;
const SiluGateFunction siluGateFunction = hasAvx2() ? siluGateAvx2 : siluGatePortable;
const GeluFunction geluFunction = hasAvx2() ? geluAvx2 : geluPortable;
const WeightedSumFunction weightedSumFunction = hasAvx2() ? weightedSumAvx2 : weightedSumPortable;
const ToHalvesFunction toHalvesFunction = hasAvx2() ? toHalvesAvx2 : toHalvesPortable;
#else
const DotFunction dotFunction = dotPortable;
const SumOfSquaresFunction sumOfSquaresFunction = sumOfSquaresPortable;
const AddScaledFunction addScaledFunction = addScaledPortable;
const DotEachFunction dotEachFunction = dotEachPortable;
const AddWeightedFunction addWeightedFunction = addWeightedPortable;
const ExponentialsFunction exponentialsFunction = exponentialsPortable;
const SiluGateFunction siluGateFunction = siluGatePortable;
const GeluFunction geluFunction = geluPortable;
const WeightedSumFunction weightedSumFunction = weightedSumPortable;
const ToHalvesFunction toHalvesFunction = toHalvesPortable;
#endif

} // namespace

float dot(const float* a, const float* b, int n)
{
    return dotFunction(a, b, n);
}

void addScaled(float* y, const float* x, float alpha, int n)
{
    addScaledFunction(y, x, alpha, n);
}

void dotEach(const float* x, int queries, const uint16_t* rows, int count, int n, float scale, float* out,
             std::size_t outStride)
{
    dotEachFunction(x, queries, rows, count, n, scale, out, outStride);
}

void addWeighted(float* y, int queries, const uint16_t* rows, const float* weights, std::size_t weightStride,
                 int count, int n)
{
    addWeightedFunction(y, queries, rows, weights, weightStride, count, n);
}

void toHalves(const float* x, int n, uint16_t* out)
{
    toHalvesFunction(x, n, out);
}

float exponentials(float* x, int n, float shift)
{
    return exponentialsFunction(x, n, shift);
}

void weightedSum(float* y, const float* weights, const float* rows, std::size_t stride, int count, int n)
{
    weightedSumFunction(y, weights, rows, stride, count, n);
}

void add(float* y, const float* x, int n)
{
    for (int i = 0; i < n; ++i)
        y[i] += x[i];
}

void layerNorm(const float* x, const float* weight, const float* bias, float eps, int n, float* y)
{
    double mean = 0;
    for (int i = 0; i < n; ++i)
        mean += x[i];
    mean /= n;
    double variance = 0;
    for (int i = 0; i < n; ++i)
        variance += (x[i] - mean) * (x[i] - mean);
    variance /= n;
    const float inverse = float(1.0 / std::sqrt(variance + eps));
    const float m = float(mean);
    for (int i = 0; i < n; ++i)
        y[i] = (x[i] - m) * inverse * weight[i] + bias[i];
}

void rmsNorm(const float* x, const float* weight, float eps, int n, float* y)
{
    const float inverse = float(1.0 / std::sqrt(sumOfSquaresFunction(x, n) / n + eps));
    for (int i = 0; i < n; ++i)
        y[i] = weight[i] * (x[i] * inverse);
}

void gelu(float* x, long n)
{
    geluFunction(x, n);
}

void siluGate(float* gate, const float* up, int n)
{
    siluGateFunction(gate, up, n);
}

void softmax(float* x, int n)
{
    float largest = x[0];
    for (int i = 1; i < n; ++i)
        largest = std::max(largest, x[i]);
    const float sum = exponentials(x, n, largest);
    for (int i = 0; i < n; ++i)
        x[i] /= sum;
}

} // namespace murvel::asr::vectormath
