#include "asr/LogMelFrontEnd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace murvel::asr {

namespace {

constexpr double maxFrequency = 8000.0;
constexpr double logFloor = 1e-10;
constexpr float dynamicRange = 8.0f;

// Slaney's mel scale: linear below 1 kHz, logarithmic above.
double hertzToMel(double hertz)
{
    constexpr double minLogHertz = 1000.0;
    constexpr double minLogMel = 15.0;
    const double logStep = 27.0 / std::log(6.4);
    return hertz < minLogHertz ? 3.0 * hertz / 200.0 : minLogMel + std::log(hertz / minLogHertz) * logStep;
}

double melToHertz(double mel)
{
    constexpr double minLogHertz = 1000.0;
    constexpr double minLogMel = 15.0;
    const double logStep = std::log(6.4) / 27.0;
    return mel < minLogMel ? 200.0 * mel / 3.0 : minLogHertz * std::exp(logStep * (mel - minLogMel));
}

std::vector<float> slaneyFilterBank()
{
    constexpr int bins = LogMelFrontEnd::frequencyBins;
    constexpr int filters = LogMelFrontEnd::melBins;
    const double maxMel = hertzToMel(maxFrequency);
    std::vector<double> edges(filters + 2);
    for (int i = 0; i < filters + 2; ++i)
        edges[static_cast<std::size_t>(i)] = melToHertz(maxMel * i / (filters + 1));

    std::vector<float> bank(static_cast<std::size_t>(filters) * bins);
    for (int i = 0; i < filters; ++i) {
        const double lower = edges[static_cast<std::size_t>(i)];
        const double centre = edges[static_cast<std::size_t>(i) + 1];
        const double upper = edges[static_cast<std::size_t>(i) + 2];
        const double area = 2.0 / (upper - lower);
        for (int k = 0; k < bins; ++k) {
            const double frequency = maxFrequency * k / (bins - 1);
            const double rising = (frequency - lower) / (centre - lower);
            const double falling = (upper - frequency) / (upper - centre);
            bank[static_cast<std::size_t>(i) * bins + static_cast<std::size_t>(k)] =
                static_cast<float>(std::max(0.0, std::min(rising, falling)) * area);
        }
    }
    return bank;
}

// Index into the signal extended by mirroring at both ends without repeating the edge sample.
std::size_t reflectedIndex(long long index, std::size_t length)
{
    if (length == 1)
        return 0;
    const long long period = 2 * (static_cast<long long>(length) - 1);
    index %= period;
    if (index < 0)
        index += period;
    if (index >= static_cast<long long>(length))
        index = period - index;
    return static_cast<std::size_t>(index);
}

} // namespace

LogMelFrontEnd::LogMelFrontEnd()
    : window_(fftSize)
    , cosines_(static_cast<std::size_t>(frequencyBins) * fftSize)
    , sines_(static_cast<std::size_t>(frequencyBins) * fftSize)
    , filters_(slaneyFilterBank())
{
    const double step = 2.0 * std::numbers::pi / fftSize;
    for (int n = 0; n < fftSize; ++n)
        window_[static_cast<std::size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(step * n));
    for (int k = 0; k < frequencyBins; ++k) {
        for (int n = 0; n < fftSize; ++n) {
            const double angle = step * ((k * n) % fftSize);
            const auto at = static_cast<std::size_t>(k) * fftSize + static_cast<std::size_t>(n);
            cosines_[at] = static_cast<float>(std::cos(angle));
            sines_[at] = static_cast<float>(std::sin(angle));
        }
    }
}

int LogMelFrontEnd::audioTokenCount(int frames)
{
    if (frames <= 0)
        return 0;
    // Each chunk of 100 frames passes three stride-2 convolutions: ceil(100 / 8) = 13 tokens.
    const int tail = frames % 100;
    return 13 * (frames / 100) + (tail + 7) / 8;
}

void LogMelFrontEnd::powerSpectrum(std::span<const float> frame, std::span<float> power) const
{
    for (int k = 0; k < frequencyBins; ++k) {
        const float* cosine = cosines_.data() + static_cast<std::size_t>(k) * fftSize;
        const float* sine = sines_.data() + static_cast<std::size_t>(k) * fftSize;
        float real = 0;
        float imaginary = 0;
        for (int n = 0; n < fftSize; ++n) {
            real += frame[static_cast<std::size_t>(n)] * cosine[n];
            imaginary += frame[static_cast<std::size_t>(n)] * sine[n];
        }
        power[static_cast<std::size_t>(k)] = real * real + imaginary * imaginary;
    }
}

std::vector<float> LogMelFrontEnd::compute(std::span<const float> samples) const
{
    const int frames = frameCount(samples.size());
    std::vector<float> features(static_cast<std::size_t>(melBins) * static_cast<std::size_t>(frames));
    if (frames == 0)
        return features;

    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::abs(sample));
    const float gain = peak > 1.0f ? 1.0f / peak : 1.0f;

    std::vector<float> frame(fftSize);
    std::vector<float> power(frequencyBins);
    float maximum = -std::numeric_limits<float>::infinity();
    for (int t = 0; t < frames; ++t) {
        const long long start = static_cast<long long>(t) * hopLength - fftSize / 2;
        for (int n = 0; n < fftSize; ++n)
            frame[static_cast<std::size_t>(n)] =
                samples[reflectedIndex(start + n, samples.size())] * gain * window_[static_cast<std::size_t>(n)];
        powerSpectrum(frame, power);
        for (int m = 0; m < melBins; ++m) {
            const float* filter = filters_.data() + static_cast<std::size_t>(m) * frequencyBins;
            double energy = 0;
            for (int k = 0; k < frequencyBins; ++k)
                energy += static_cast<double>(filter[k]) * power[static_cast<std::size_t>(k)];
            const float value = static_cast<float>(std::log10(std::max(energy, logFloor)));
            features[static_cast<std::size_t>(m) * static_cast<std::size_t>(frames) + static_cast<std::size_t>(t)] = value;
            maximum = std::max(maximum, value);
        }
    }
    const float floor = maximum - dynamicRange;
    for (float& value : features)
        value = (std::max(value, floor) + 4.0f) / 4.0f;
    return features;
}

} // namespace murvel::asr
