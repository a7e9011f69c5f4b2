// Speech segmenter throughput on one core, as a multiple of real time (16,000 samples/s), next
// to a bare pass that only measures each frame's energy over the same audio.
#include "dictation/SpeechSegmenter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <span>
#include <vector>

namespace {

constexpr double sampleRate = 16'000;
constexpr std::size_t chunkLength = 1'600; // 100 ms, as capture delivers it

// Alternating background noise and voiced bursts of varying length.
std::vector<float> syntheticDictation(double seconds)
{
    std::mt19937 random(42);
    std::normal_distribution<float> noise(0.0f, 0.003f);
    std::uniform_real_distribution<float> burst(0.4f, 6.0f);
    std::vector<float> audio;
    audio.reserve(std::size_t(seconds * sampleRate));
    while (audio.size() < seconds * sampleRate) {
        const auto pause = std::size_t(burst(random) * 0.5f * sampleRate);
        for (std::size_t i = 0; i < pause; ++i)
            audio.push_back(noise(random));
        const auto voiced = std::size_t(burst(random) * sampleRate);
        for (std::size_t i = 0; i < voiced; ++i) {
            const float envelope = 0.5f + 0.5f * std::sin(float(i) * 0.0015f);
            audio.push_back(envelope * 0.2f * std::sin(float(i) * 0.07f) + noise(random));
        }
    }
    return audio;
}

template <typename F>
double bestSeconds(int rounds, F&& work)
{
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main()
{
    const double audioSeconds = 600;
    const auto audio = syntheticDictation(audioSeconds);
    const std::span<const float> all(audio);

    std::size_t segments = 0;
    const double segmenterTime = bestSeconds(5, [&] {
        murvel::SpeechSegmenter segmenter;
        segments = 0;
        for (std::size_t at = 0; at < all.size(); at += chunkLength)
            segments += segmenter.append(all.subspan(at, std::min(chunkLength, all.size() - at))).segments.size();
        segments += segmenter.finish() ? 1 : 0;
    });

    volatile float sink = 0;
    const double energyTime = bestSeconds(5, [&] {
        float peak = -1000;
        for (std::size_t at = 0; at + 320 <= all.size(); at += 320) {
            float sum = 0;
            for (std::size_t i = at; i < at + 320; ++i)
                sum += all[i] * all[i];
            peak = std::max(peak, 10.0f * std::log10(sum / 320.0f + 1e-10f));
        }
        sink = peak;
    });
    (void)sink;

    const double samplesPerSecond = double(audio.size()) / segmenterTime;
    std::printf("audio: %.0f s, %zu utterances\n", double(audio.size()) / sampleRate, segments);
    std::printf("segmenter: %.3f s, %.3g samples/s = %.0fx real time (goal >= 1000x)\n", segmenterTime,
                samplesPerSecond, samplesPerSecond / sampleRate);
    std::printf("energy-only pass: %.3f s; segmenter costs %.1fx that pass\n", energyTime, segmenterTime / energyTime);
    return 0;
}
