#include "asr/VectorMath.h"

#include <algorithm>
#include <cmath>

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

#ifdef MURVEL_X86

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
    s0 = _mm256_add_ps(s0, s1);
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(s0), _mm256_extractf128_ps(s0, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
    float sum = _mm_cvtss_f32(s);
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

#endif

using DotFunction = float (*)(const float*, const float*, int);
using AddScaledFunction = void (*)(float*, const float*, float, int);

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
#else
const DotFunction dotFunction = dotPortable;
const AddScaledFunction addScaledFunction = addScaledPortable;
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
