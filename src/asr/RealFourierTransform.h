#pragma once

#include <complex>
#include <span>
#include <vector>

namespace murvel::asr {

// Discrete Fourier transform of a real signal, X[k] = sum_n x[n] e^(-2 pi i k n / size), for k = 0 .. size / 2.
// The signal's even and odd samples form one complex signal of half the size, transformed by a mixed-radix
// (4, 2 and 5) Stockham FFT and then split into the real signal's spectrum; the twiddles are computed once.
class RealFourierTransform {
public:
    // `size` must be even, with half of it a product of 2s and 5s (400 = 2 * 200 = 2 * 4 * 2 * 5 * 5).
    explicit RealFourierTransform(int size);

    int size() const { return size_; }
    int bins() const { return size_ / 2 + 1; }

    // `signal` holds size() samples and `spectrum` bins() values; `work` is scratch for size() / 2 values.
    void forward(std::span<const float> signal, std::span<std::complex<float>> spectrum,
                 std::span<std::complex<float>> work) const;

private:
    struct Pass {
        int radix;
        int stride;                              // distance between the values of one butterfly's input
        int span;                                // butterflies per stride: the pass's length / radix
        std::vector<std::complex<float>> twiddles; // [span][radix - 1]
    };

    void runPass(const Pass& pass, const std::complex<float>* in, std::complex<float>* out) const;
    void splitHalves(std::span<std::complex<float>> spectrum) const;

    int size_;
    std::vector<Pass> passes_;
    std::vector<std::complex<float>> splitTwiddles_; // e^(-2 pi i k / size), k = 0 .. size / 2
};

} // namespace murvel::asr
