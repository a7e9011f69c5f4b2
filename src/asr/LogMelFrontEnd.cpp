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
    , transform_(fftSize)
    , filters_(slaneyFilterBank())
{
    const double step = 2.0 * std::numbers::pi / fftSize;
    for (int n = 0; n < fftSize; ++n)
        window_[static_cast<std::size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(step * n));
    for (int m = 0; m < melBins; ++m) {
        const auto row = std::span(filters_).subspan(static_cast<std::size_t>(m) * frequencyBins, frequencyBins);
        const auto first = std::find_if(row.begin(), row.end(), [](float w) { return w != 0; });
        const auto last = std::find_if(row.rbegin(), row.rend(), [](float w) { return w != 0; }).base();
        bands_.push_back(
            {static_cast<int>(first - row.begin()), static_cast<int>(std::max(first, last) - row.begin())});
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

// Frame t is centred on sample t * hop; frames reaching past either end read the audio mirrored there.
void LogMelFrontEnd::windowedFrame(std::span<const float> samples, int t, float gain, std::span<float> frame) const
{
    const long long start = static_cast<long long>(t) * hopLength - fftSize / 2;
    const bool inside = start >= 0 && start + fftSize <= static_cast<long long>(samples.size());
    for (int n = 0; n < fftSize; ++n) {
        const std::size_t at = inside ? static_cast<std::size_t>(start + n) : reflectedIndex(start + n, samples.size());
        frame[static_cast<std::size_t>(n)] = samples[at] * gain * window_[static_cast<std::size_t>(n)];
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
    std::vector<std::complex<float>> spectrum(frequencyBins), work(fftSize / 2);
    std::vector<float> power(frequencyBins);
    float maximum = -std::numeric_limits<float>::infinity();
    for (int t = 0; t < frames; ++t) {
        windowedFrame(samples, t, gain, frame);
        transform_.forward(frame, spectrum, work);
        for (std::size_t k = 0; k < power.size(); ++k)
            power[k] = std::norm(spectrum[k]);
        for (int m = 0; m < melBins; ++m) {
            const float* filter = filters_.data() + static_cast<std::size_t>(m) * frequencyBins;
            double energy = 0;
            const Band band = bands_[static_cast<std::size_t>(m)];
            for (int k = band.first; k < band.end; ++k)
                energy += static_cast<double>(filter[k]) * power[static_cast<std::size_t>(k)];
            const float value = std::log10(static_cast<float>(std::max(energy, logFloor)));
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
