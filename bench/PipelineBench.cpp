// The dictation pipeline's own cost per second of audio, with a transcriber that answers at once,
// as a fraction of real time; next to the segmenter alone over the same chunks.
#include "common/Channel.h"
#include "common/MainThread.h"
#include "dictation/DictationPipeline.h"

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr double sampleRate = 16'000;
constexpr std::size_t chunkLength = 1'600; // 100 ms, as capture delivers it

class InstantTranscriber final : public murvel::UtteranceTranscriber {
public:
    QCoro::Task<QString> transcribe(std::vector<float> samples, int, bool, std::stop_token) override
    {
        co_return samples.size() % 2 ? QStringLiteral("hello") : QStringLiteral("你好");
    }
};

std::vector<std::vector<float>> syntheticChunks(double seconds)
{
    std::mt19937 random(42);
    std::normal_distribution<float> noise(0.0f, 0.003f);
    std::uniform_real_distribution<float> burst(0.4f, 6.0f);
    std::vector<float> audio;
    while (audio.size() < seconds * sampleRate) {
        const auto pause = std::size_t(burst(random) * 0.5f * sampleRate);
        for (std::size_t i = 0; i < pause; ++i)
            audio.push_back(noise(random));
        const auto voiced = std::size_t(burst(random) * sampleRate);
        for (std::size_t i = 0; i < voiced; ++i)
            audio.push_back(0.2f * std::sin(float(i) * 0.07f) + noise(random));
    }
    std::vector<std::vector<float>> chunks;
    for (std::size_t at = 0; at < audio.size(); at += chunkLength)
        chunks.emplace_back(audio.begin() + std::ptrdiff_t(at),
                            audio.begin() + std::ptrdiff_t(std::min(at + chunkLength, audio.size())));
    return chunks;
}

void runPostedWork()
{
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    } while (murvel::pendingMainThreadWork() > 0);
}

QCoro::Task<> runPipeline(murvel::DictationPipeline& pipeline, murvel::Channel<std::vector<float>>& audio,
                          QString& text, bool& done)
{
    text = co_await pipeline.run(audio, {});
    done = true;
}

QCoro::Task<> readUpdates(murvel::LatestValue<murvel::DictationUpdate>& updates, int& count)
{
    while (co_await updates.receive({}))
        ++count;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto chunks = syntheticChunks(600);
    std::size_t totalSamples = 0;
    for (const auto& chunk : chunks)
        totalSamples += chunk.size();
    const double audioSeconds = double(totalSamples) / sampleRate;

    // Live feeding: each chunk is handled before the next one arrives.
    InstantTranscriber transcriber;
    murvel::DictationPipeline pipeline(transcriber);
    murvel::Channel<std::vector<float>> audio;
    QString text;
    bool done = false;
    int updates = 0;
    const auto start = std::chrono::steady_clock::now();
    readUpdates(pipeline.updates(), updates);
    runPipeline(pipeline, audio, text, done);
    for (const auto& chunk : chunks) {
        audio.send(chunk);
        runPostedWork();
    }
    audio.close();
    while (!done)
        runPostedWork();
    const double pipelineTime = seconds(std::chrono::steady_clock::now() - start);

    const auto segmenterStart = std::chrono::steady_clock::now();
    murvel::SpeechSegmenter segmenter;
    std::size_t utterances = 0;
    for (const auto& chunk : chunks)
        utterances += segmenter.append(chunk).segments.size();
    const double segmenterTime = seconds(std::chrono::steady_clock::now() - segmenterStart);

    std::printf("audio: %.0f s in %zu chunks, %zu utterances, %d updates read, %lld characters\n", audioSeconds,
                chunks.size(), utterances, updates, (long long)text.size());
    std::printf("pipeline: %.4f s = %.4f%% of real time, %.1f us per second of audio (goal < 1%%)\n", pipelineTime,
                100.0 * pipelineTime / audioSeconds, 1e6 * pipelineTime / audioSeconds);
    std::printf("segmenter alone: %.4f s; pipeline costs %.2fx the segmenter\n", segmenterTime,
                pipelineTime / segmenterTime);
    return 0;
}
