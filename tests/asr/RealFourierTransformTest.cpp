#include "asr/RealFourierTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace murvel::asr {
namespace {

std::vector<std::complex<double>> directTransform(const std::vector<float>& signal)
{
    const auto size = static_cast<long long>(signal.size());
    std::vector<std::complex<double>> spectrum(signal.size() / 2 + 1);
    for (long long k = 0; k < static_cast<long long>(spectrum.size()); ++k) {
        for (long long n = 0; n < size; ++n) {
            const double turns = static_cast<double>(k * n % size) / static_cast<double>(size);
            const double angle = -2.0 * std::numbers::pi * turns;
            spectrum[static_cast<std::size_t>(k)] += static_cast<double>(signal[static_cast<std::size_t>(n)])
                * std::polar(1.0, angle);
        }
    }
    return spectrum;
}

std::vector<std::complex<float>> fastTransform(const std::vector<float>& signal)
{
    const RealFourierTransform transform(static_cast<int>(signal.size()));
    std::vector<std::complex<float>> spectrum(static_cast<std::size_t>(transform.bins()));
    std::vector<std::complex<float>> work(signal.size() / 2);
    transform.forward(signal, spectrum, work);
    return spectrum;
}

std::vector<float> generated(int size, const std::function<double(int)>& sample)
{
    std::vector<float> signal(static_cast<std::size_t>(size));
    for (int n = 0; n < size; ++n)
        signal[static_cast<std::size_t>(n)] = static_cast<float>(sample(n));
    return signal;
}

std::vector<float> noise(int size)
{
    uint32_t state = 99;
    return generated(size, [&](int) {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / (1u << 24) - 0.5;
    });
}

// Every size whose passes differ (none; radix 2; radix 5; 4 and 2; 4, 2, 5 and 5 as the front end uses;
// 4, 5, 5 and 5), each with signals that exercise every bin.
TEST(RealFourierTransformTest, MatchesTheDirectTransformInDoublePrecision)
{
    for (const int size : {2, 4, 10, 16, 400, 1000}) {
        const double step = 2.0 * std::numbers::pi / size;
        struct Case {
            const char* name;
            std::vector<float> signal;
        };
        const std::vector<Case> cases{
            {"noise", noise(size)},
            {"impulse", generated(size, [](int n) { return n == 1 ? 1.0 : 0.0; })},
            {"constant", generated(size, [](int) { return 0.7; })},
            {"alternating", generated(size, [](int n) { return n % 2 ? -1.0 : 1.0; })},
            {"tone between bins", generated(size, [&](int n) { return std::sin(step * 2.37 * n + 0.4); })},
        };
        for (const auto& [name, signal] : cases) {
            SCOPED_TRACE(std::string(name) + ", size " + std::to_string(size));
            const auto expected = directTransform(signal);
            const auto actual = fastTransform(signal);
            ASSERT_EQ(actual.size(), expected.size());
            double largest = 0;
            for (const auto& value : expected)
                largest = std::max(largest, std::abs(value));
            for (std::size_t k = 0; k < expected.size(); ++k)
                EXPECT_LT(std::abs(std::complex<double>(actual[k]) - expected[k]), 1e-5 * std::max(largest, 1.0)) << k;
        }
    }
}

TEST(RealFourierTransformTest, APureToneLandsInItsBinWithHalfTheSizeTimesItsAmplitude)
{
    constexpr int size = 400;
    for (const int bin : {1, 7, 55, 199}) {
        SCOPED_TRACE(bin);
        const auto spectrum = fastTransform(
            generated(size, [&](int n) { return 0.5 * std::cos(2.0 * std::numbers::pi * bin * n / size + 1.0); }));
        for (int k = 0; k < static_cast<int>(spectrum.size()); ++k) {
            const float magnitude = std::abs(spectrum[static_cast<std::size_t>(k)]);
            EXPECT_NEAR(magnitude, k == bin ? 0.5f * size / 2 : 0.0f, 1e-3f) << k;
        }
        EXPECT_NEAR(std::arg(spectrum[static_cast<std::size_t>(bin)]), 1.0f, 1e-5f);
    }
}

TEST(RealFourierTransformTest, RejectsSizesItCannotFactor)
{
    for (const int size : {0, 3, 6, 14, 402})
        EXPECT_THROW(RealFourierTransform{size}, std::invalid_argument) << size;
}

} // namespace
} // namespace murvel::asr
