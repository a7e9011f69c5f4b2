#include "asr/RealFourierTransform.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace murvel::asr {

namespace {

using Complex = std::complex<float>;

// std::complex's operator* checks for infinities and NaNs through a library call; finite data needs none.
Complex times(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

Complex timesMinusI(Complex a)
{
    return {a.imag(), -a.real()};
}

Complex rootOfUnity(long long numerator, long long denominator)
{
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(numerator % denominator) / denominator;
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

void butterfly2(Complex* a)
{
    const Complex sum = a[0] + a[1];
    a[1] = a[0] - a[1];
    a[0] = sum;
}

void butterfly4(Complex* a)
{
    const Complex evenSum = a[0] + a[2], evenDifference = a[0] - a[2];
    const Complex oddSum = a[1] + a[3], oddDifference = timesMinusI(a[1] - a[3]);
    a[0] = evenSum + oddSum;
    a[1] = evenDifference + oddDifference;
    a[2] = evenSum - oddSum;
    a[3] = evenDifference - oddDifference;
}

const float c1 = static_cast<float>(std::cos(2 * std::numbers::pi / 5));
const float c2 = static_cast<float>(std::cos(4 * std::numbers::pi / 5));
const float s1 = static_cast<float>(std::sin(2 * std::numbers::pi / 5));
const float s2 = static_cast<float>(std::sin(4 * std::numbers::pi / 5));

void butterfly5(Complex* a)
{
    const Complex sum14 = a[1] + a[4], sum23 = a[2] + a[3];
    const Complex difference14 = a[1] - a[4], difference23 = a[2] - a[3];
    const Complex near = a[0] + c1 * sum14 + c2 * sum23;
    const Complex far = a[0] + c2 * sum14 + c1 * sum23;
    // The sine terms times -i.
    const Complex nearTurn = timesMinusI(s1 * difference14 + s2 * difference23);
    const Complex farTurn = timesMinusI(s2 * difference14 - s1 * difference23);
    a[0] += sum14 + sum23;
    a[1] = near + nearTurn;
    a[4] = near - nearTurn;
    a[2] = far + farTurn;
    a[3] = far - farTurn;
}

// One decimation-in-frequency pass: each butterfly's outputs, times their twiddles, land next to each other,
// so the next pass reads its inputs `radix` times further apart and no reordering is needed at the end.
template <int radix, void (*butterfly)(Complex*)>
void radixPass(int stride, int span, const Complex* twiddles, const Complex* in, Complex* out)
{
    for (int j = 0; j < span; ++j) {
        const Complex* twiddle = twiddles + static_cast<std::ptrdiff_t>(j) * (radix - 1);
        for (int q = 0; q < stride; ++q) {
            Complex a[radix];
            for (int r = 0; r < radix; ++r)
                a[r] = in[q + stride * (j + r * span)];
            butterfly(a);
            Complex* to = out + q + stride * radix * j;
            to[0] = a[0];
            for (int k = 1; k < radix; ++k)
                to[stride * k] = times(a[k], twiddle[k - 1]);
        }
    }
}

} // namespace

RealFourierTransform::RealFourierTransform(int size)
    : size_(size)
{
    if (size < 2 || size % 2 != 0)
        throw std::invalid_argument("real FFT size must be even: " + std::to_string(size));
    int stride = 1;
    for (int length = size / 2; length > 1;) {
        const int radix = length % 4 == 0 ? 4 : length % 2 == 0 ? 2 : length % 5 == 0 ? 5 : 0;
        if (radix == 0)
            throw std::invalid_argument("real FFT size must be twice a product of 2s and 5s: " + std::to_string(size));
        Pass pass{radix, stride, length / radix, {}};
        for (int j = 0; j < pass.span; ++j)
            for (int k = 1; k < radix; ++k)
                pass.twiddles.push_back(rootOfUnity(static_cast<long long>(j) * k, length));
        passes_.push_back(std::move(pass));
        stride *= radix;
        length /= radix;
    }
    for (int k = 0; k <= size / 2; ++k)
        splitTwiddles_.push_back(rootOfUnity(k, size));
}

void RealFourierTransform::runPass(const Pass& pass, const Complex* in, Complex* out) const
{
    switch (pass.radix) {
    case 2:
        return radixPass<2, butterfly2>(pass.stride, pass.span, pass.twiddles.data(), in, out);
    case 4:
        return radixPass<4, butterfly4>(pass.stride, pass.span, pass.twiddles.data(), in, out);
    default:
        return radixPass<5, butterfly5>(pass.stride, pass.span, pass.twiddles.data(), in, out);
    }
}

// Turns the half-size transform Z of z[n] = x[2n] + i x[2n + 1] into X, in place, from both ends at once:
// X[k] = E[k] + W^k O[k], with E[k] = (Z[k] + conj Z[h - k]) / 2, O[k] = -i (Z[k] - conj Z[h - k]) / 2,
// and X[h - k] = conj E[k] + W^(h - k) conj O[k].
void RealFourierTransform::splitHalves(std::span<Complex> spectrum) const
{
    const int half = size_ / 2;
    const Complex first = spectrum[0];
    spectrum[0] = {first.real() + first.imag(), 0.0f};
    spectrum[static_cast<std::size_t>(half)] = {first.real() - first.imag(), 0.0f};
    for (int k = 1; 2 * k <= half; ++k) {
        const auto low = static_cast<std::size_t>(k), high = static_cast<std::size_t>(half - k);
        const Complex z = spectrum[low], mirror = std::conj(spectrum[high]);
        const Complex even = 0.5f * (z + mirror);
        const Complex odd = 0.5f * timesMinusI(z - mirror);
        spectrum[low] = even + times(splitTwiddles_[low], odd);
        spectrum[high] = std::conj(even) + times(splitTwiddles_[high], std::conj(odd));
    }
}

void RealFourierTransform::forward(std::span<const float> signal, std::span<Complex> spectrum,
                                   std::span<Complex> work) const
{
    const auto half = static_cast<std::size_t>(size_ / 2);
    if (signal.size() != static_cast<std::size_t>(size_) || spectrum.size() != half + 1 || work.size() != half)
        throw std::invalid_argument("real FFT buffers do not match its size");
    // Passes alternate between the two buffers; start in the one that makes the last pass end in `spectrum`.
    Complex* from = passes_.size() % 2 == 0 ? spectrum.data() : work.data();
    Complex* to = from == spectrum.data() ? work.data() : spectrum.data();
    for (std::size_t n = 0; n < half; ++n)
        from[n] = {signal[2 * n], signal[2 * n + 1]};
    for (const Pass& pass : passes_) {
        runPass(pass, from, to);
        std::swap(from, to);
    }
    splitHalves(spectrum);
}

} // namespace murvel::asr
