#include "asr/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#define MURVEL_X86 1
#endif

namespace murvel::asr::vectormath {

namespace {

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

void dotEachPortable(const float* x, const float* rows, int count, int n, float scale, float* out)
{
    for (int j = 0; j < count; ++j)
        out[j] = scale * dotPortable(x, rows + std::size_t(j) * n, n);
}

void addWeightedPortable(float* y, const float* rows, const float* weights, int count, int n)
{
    for (int j = 0; j < count; ++j)
        addScaledPortable(y, rows + std::size_t(j) * n, weights[j], n);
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

__attribute__((target("avx2,fma"))) void addScaledAvx2(float* y, const float* x, float alpha, int n)
{
    const __m256 a = _mm256_set1_ps(alpha);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, _mm256_fmadd_ps(a, _mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)));
    for (; i < n; ++i)
        y[i] += alpha * x[i];
}

// Four rows at a time, so that each load of x serves four independent sums.
__attribute__((target("avx2,fma"))) void dotEachAvx2(const float* x, const float* rows, int count, int n,
                                                       float scale, float* out)
{
    if (n % 8 != 0)
        return dotEachPortable(x, rows, count, n, scale, out);
    int j = 0;
    for (; j + 4 <= count; j += 4) {
        const float* r0 = rows + std::size_t(j) * n;
        const float* r1 = r0 + n;
        const float* r2 = r1 + n;
        const float* r3 = r2 + n;
        __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        for (int i = 0; i < n; i += 8) {
            const __m256 v = _mm256_loadu_ps(x + i);
            s0 = _mm256_fmadd_ps(v, _mm256_loadu_ps(r0 + i), s0);
            s1 = _mm256_fmadd_ps(v, _mm256_loadu_ps(r1 + i), s1);
            s2 = _mm256_fmadd_ps(v, _mm256_loadu_ps(r2 + i), s2);
            s3 = _mm256_fmadd_ps(v, _mm256_loadu_ps(r3 + i), s3);
        }
        out[j] = scale * sumOf(s0);
        out[j + 1] = scale * sumOf(s1);
        out[j + 2] = scale * sumOf(s2);
        out[j + 3] = scale * sumOf(s3);
    }
    for (; j < count; ++j)
        out[j] = scale * dotAvx2(x, rows + std::size_t(j) * n, n);
}

// y is worked on 32 values at a time, kept in registers over all the rows.
__attribute__((target("avx2,fma"))) void addWeightedAvx2(float* y, const float* rows, const float* weights,
                                                           int count, int n)
{
    if (n % 32 != 0)
        return addWeightedPortable(y, rows, weights, count, n);
    for (int i = 0; i < n; i += 32) {
        __m256 y0 = _mm256_loadu_ps(y + i), y1 = _mm256_loadu_ps(y + i + 8);
        __m256 y2 = _mm256_loadu_ps(y + i + 16), y3 = _mm256_loadu_ps(y + i + 24);
        for (int j = 0; j < count; ++j) {
            const float* row = rows + std::size_t(j) * n + i;
            const __m256 w = _mm256_broadcast_ss(weights + j);
            y0 = _mm256_fmadd_ps(w, _mm256_loadu_ps(row), y0);
            y1 = _mm256_fmadd_ps(w, _mm256_loadu_ps(row + 8), y1);
            y2 = _mm256_fmadd_ps(w, _mm256_loadu_ps(row + 16), y2);
            y3 = _mm256_fmadd_ps(w, _mm256_loadu_ps(row + 24), y3);
        }
        _mm256_storeu_ps(y + i, y0);
        _mm256_storeu_ps(y + i + 8, y1);
        _mm256_storeu_ps(y + i + 16, y2);
        _mm256_storeu_ps(y + i + 24, y3);
    }
}

#endif

using DotFunction = float (*)(const float*, const float*, int);
using AddScaledFunction = void (*)(float*, const float*, float, int);
using DotEachFunction = void (*)(const float*, const float*, int, int, float, float*);
using AddWeightedFunction = void (*)(float*, const float*, const float*, int, int);

bool hasAvx2()
{
#ifdef MURVEL_X86
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

#ifdef MURVEL_X86
const DotFunction dotFunction = hasAvx2() ? dotAvx2 : dotPortable;
const AddScaledFunction addScaledFunction = hasAvx2() ? addScaledAvx2 : addScaledPortable;
const DotEachFunction dotEachFunction = hasAvx2() ? dotEachAvx2 : dotEachPortable;
const AddWeightedFunction addWeightedFunction = hasAvx2() ? addWeightedAvx2 : addWeightedPortable;
#else
const DotFunction dotFunction = dotPortable;
const AddScaledFunction addScaledFunction = addScaledPortable;
const DotEachFunction dotEachFunction = dotEachPortable;
const AddWeightedFunction addWeightedFunction = addWeightedPortable;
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

void dotEach(const float* x, const float* rows, int count, int n, float scale, float* out)
{
    dotEachFunction(x, rows, count, n, scale, out);
}

void addWeighted(float* y, const float* rows, const float* weights, int count, int n)
{
    addWeightedFunction(y, rows, weights, count, n);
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
    double squares = 0;
    for (int i = 0; i < n; ++i)
        squares += double(x[i]) * x[i];
    const float inverse = float(1.0 / std::sqrt(squares / n + eps));
    for (int i = 0; i < n; ++i)
        y[i] = weight[i] * (x[i] * inverse);
}

void gelu(float* x, long n)
{
    for (long i = 0; i < n; ++i)
        x[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * float(M_SQRT1_2)));
}

void siluGate(float* gate, const float* up, int n)
{
    for (int i = 0; i < n; ++i)
        gate[i] = gate[i] / (1.0f + std::exp(-gate[i])) * up[i];
}

void softmax(float* x, int n)
{
    float largest = x[0];
    for (int i = 1; i < n; ++i)
        largest = std::max(largest, x[i]);
    float sum = 0;
    for (int i = 0; i < n; ++i) {
        x[i] = std::exp(x[i] - largest);
        sum += x[i];
    }
    for (int i = 0; i < n; ++i)
        x[i] /= sum;
}

} // namespace murvel::asr::vectormath
