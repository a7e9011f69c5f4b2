// Speed and memory of the speech runtime on a model with the real 0.6B shapes and random weights.
// The model is written to a temporary folder on each run and removed afterwards.

#include "SyntheticSpeechModel.h"

#include "asr/MatrixKernels.h"
#include "asr/QwenAsrModel.h"
#include "asr/QwenAsrRuntime.h"

#include <cblas.h>
#include <immintrin.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

using namespace murvel::asr;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double utteranceSeconds = 10.0;
// Tokens a 10 s utterance typically yields: about four per second of speech.
constexpr int decodeTokens = 40;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Best time of `repeats` runs.
double bestTime(int repeats, const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, seconds(Clock::now() - start));
    }
    return best;
}

__attribute__((target("avx2"))) double sumRange(const float* data, std::size_t count)
{
    __m256 a = _mm256_setzero_ps(), b = a, c = a, d = a;
    for (std::size_t i = 0; i + 32 <= count; i += 32) {
        a = _mm256_add_ps(a, _mm256_load_ps(data + i));
        b = _mm256_add_ps(b, _mm256_load_ps(data + i + 8));
        c = _mm256_add_ps(c, _mm256_load_ps(data + i + 16));
        d = _mm256_add_ps(d, _mm256_load_ps(data + i + 24));
    }
    float lanes[8];
    _mm256_storeu_ps(lanes, _mm256_add_ps(_mm256_add_ps(a, b), _mm256_add_ps(c, d)));
    double sum = 0;
    for (float v : lanes)
        sum += v;
    return sum;
}

// Read bandwidth of all cores streaming a buffer far larger than the caches, in bytes per second.
double readBandwidth(ThreadPool& pool)
{
    const std::size_t count = std::size_t(256) << 20; // 1 GiB of floats
    float* data = static_cast<float*>(std::aligned_alloc(64, count * sizeof(float)));
    std::memset(data, 1, count * sizeof(float));
    const std::size_t parts = pool.size() * 4;
    const std::size_t part = count / parts;
    std::vector<double> sums(parts);
    const double time = bestTime(5, [&] {
        pool.run(parts, [&](std::size_t i) { sums[i] = sumRange(data + i * part, part); });
    });
    std::free(data);
    return double(count * sizeof(float)) / time;
}

// Time to stream, with no arithmetic, the weights of a decode step as it reads them: one product
// after another, each shared out over the threads and finished before the next starts. What the
// machine allows for that pattern, next to the bound of one long stream. Timed as the decode step
// is: the best of three runs, each the mean of one pass per token.
double dependentStreamTime(ThreadPool& pool, const std::vector<double>& productBytes)
{
    double total = 0;
    for (double bytes : productBytes)
        total += bytes;
    float* data = static_cast<float*>(std::aligned_alloc(64, std::size_t(total) + 64));
    std::memset(data, 1, std::size_t(total) + 64);
    const std::size_t tasks = pool.size() * 3;
    std::vector<double> sums(tasks);
    const double time = bestTime(3, [&] {
        for (int pass = 0; pass < decodeTokens; ++pass) {
            std::size_t at = 0;
            for (double bytes : productBytes) {
                const std::size_t part = std::size_t(bytes) / tasks / 128 * 32; // floats, whole 128-byte steps
                pool.run(tasks, [&](std::size_t i) { sums[i] = sumRange(data + at / 4 + i * part, part); });
                at += std::size_t(bytes) / 64 * 64;
            }
        }
    });
    std::free(data);
    return time / decodeTokens;
}

// Other work on the machine skews every figure; the load average says how much there was.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " (1 min), " + five + " (5 min)";
}

long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct GemmShape {
    const char* what;
    int m, n, k;
    WeightFormat format;
};

// Our product on weights in the model's storage format against OpenBLAS sgemm on float weights.
void compareWithSgemm(const GemmShape& shape, const MatrixKernels& kernels, double& ours, double& blas)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> a(std::size_t(shape.m) * shape.k), w(std::size_t(shape.n) * shape.k),
        c(std::size_t(shape.m) * shape.n);
    for (auto& v : a)
        v = uniform(rng);
    for (auto& v : w)
        v = uniform(rng);
    std::vector<uint16_t> halves(w.size());
    std::vector<uint8_t> codes(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        uint32_t bits;
        std::memcpy(&bits, &w[i], 4);
        halves[i] = uint16_t(bits >> 16);
        codes[i] = uint8_t(rng());
    }
    const int groups = shape.k / 64;
    const WeightMatrix matrix =
        shape.format == WeightFormat::affine8
            ? WeightMatrix::affine8(codes.data(), shape.n, shape.k, 64,
                                    std::vector<float>(std::size_t(shape.n) * groups, 0.01f),
                                    std::vector<float>(std::size_t(shape.n) * groups, -1.0f))
            : WeightMatrix::dense(WeightFormat::bf16, halves.data(), shape.n, shape.k);
    const double flops = 2.0 * shape.m * shape.n * shape.k;
    const double oursTime = bestTime(5, [&] { kernels.multiply(a.data(), shape.m, shape.k, matrix, nullptr, c.data(), shape.n); });
    const double blasTime = bestTime(5, [&] {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, shape.m, shape.n, shape.k, 1.0f, a.data(), shape.k,
                    w.data(), shape.k, 0.0f, c.data(), shape.n);
    });
    ours = flops / oursTime / 1e9;
    blas = flops / blasTime / 1e9;
    std::printf("  %-34s %5d x %5d x %5d   ours %7.1f GFLOP/s   sgemm %7.1f GFLOP/s   ratio %.2f\n", shape.what,
                shape.m, shape.n, shape.k, ours, blas, ours / blas);
}

double encoderFlops(const ModelConfig& config, int frames)
{
    const auto& a = config.audio;
    const double c = a.downsampleHiddenSize;
    double flops = 0;
    int tokens = 0;
    for (int start = 0; start < frames; start += 100) {
        int h = a.numMelBins, w = std::min(frames, 100);
        double in = 1;
        for (int layer = 0; layer < 3; ++layer) {
            h = (h + 1) / 2, w = (w + 1) / 2;
            flops += 2.0 * h * w * c * 9 * in;
            in = c;
        }
        tokens += AudioEncoder::tokensOfChunk(std::min(100, frames - start));
    }
    const double d = a.dModel;
    flops += 2.0 * tokens * (c * ((a.numMelBins + 7) / 8)) * d;
    flops += a.encoderLayers * 2.0 * tokens * (4 * d * d + 2 * d * a.encoderFfnDim + 2 * 104 * d);
    flops += 2.0 * tokens * (d * d + d * a.outputDim);
    return flops;
}

double promptFlops(const ModelConfig& config, int rows)
{
    const auto& t = config.text;
    const double h = t.hiddenSize, q = t.numAttentionHeads * t.headDim, kv = t.numKeyValueHeads * t.headDim;
    const double perRow = 2.0 * (h * q + 2 * h * kv + q * h + 3 * h * t.intermediateSize);
    const double attention = 2.0 * 2.0 * q * rows / 2.0;
    return t.numHiddenLayers * rows * (perRow + attention) + 2.0 * h * t.vocabSize;
}

// Bytes of each product a decode step streams in order: every 8-bit code plus its group's float
// scale and bias.
std::vector<double> decodeProductBytes(const ModelConfig& config)
{
    const auto& t = config.text;
    const double h = t.hiddenSize, q = t.numAttentionHeads * t.headDim, kv = t.numKeyValueHeads * t.headDim;
    const double perElement = 1.0 + 8.0 / config.quantization.groupSize;
    std::vector<double> products;
    for (int layer = 0; layer < t.numHiddenLayers; ++layer)
        for (double elements : {h * q + 2 * h * kv, q * h, 2 * h * t.intermediateSize, h * t.intermediateSize})
            products.push_back(elements * perElement);
    products.push_back(double(t.vocabSize) * h * perElement);
    return products;
}

double decodeBytes(const ModelConfig& config)
{
    double total = 0;
    for (double bytes : decodeProductBytes(config))
        total += bytes;
    return total;
}

} // namespace

int main()
{
    const unsigned threads = std::thread::hardware_concurrency();
    const auto folder = std::filesystem::temp_directory_path() / ("murvel-bench-asr-" + std::to_string(getpid()));
    std::printf("Speech runtime benchmark, %u threads; load average %s\n", threads, loadAverage().c_str());
    {
        const auto start = Clock::now();
        synthetic::SyntheticModel(synthetic::ModelShape::small(), 1).write(folder);
        std::printf("synthetic 0.6B model written in %.1f s\n", seconds(Clock::now() - start));
    }
    const double fileBytes = double(std::filesystem::file_size(folder / "model.safetensors"));

    ThreadPool pool(threads);
    const double bandwidth = readBandwidth(pool);
    std::printf("memory read bandwidth: %.1f GB/s\n", bandwidth / 1e9);
    const MatrixKernels kernels(pool);

    resetPeakResident();
    QwenAsrRuntime runtime(threads);
    const auto loadStart = Clock::now();
    auto loaded = runtime.load(folder, {});
    auto& model = dynamic_cast<QwenAsrModel&>(*loaded);
    std::printf("load: %.2f s\n", seconds(Clock::now() - loadStart));

    std::vector<float> samples(std::size_t(utteranceSeconds * 16000));
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(float(i) * 0.07f) * std::sin(float(i) * 0.0003f) + noise(rng);

    // Warm-up: fault in the mapped weights once, as the first utterance after loading does.
    {
        const AudioFeatures features = model.audioFeatures(samples);
        auto cache = model.newCache();
        model.forward(model.promptTokenIds(features.audioTokenCount, "", "English"), &features, *cache);
    }

    AudioFeatures features;
    const double featureTime = bestTime(3, [&] { features = model.audioFeatures(samples); });
    const double encoderTime = bestTime(3, [&] { model.encodeAudio(features); });
    const std::vector<int32_t> prompt = model.promptTokenIds(features.audioTokenCount, "", "English");
    const double promptTime = bestTime(3, [&] {
        auto cache = model.newCache();
        model.forward(prompt, nullptr, *cache);
    });

    // Best of three runs, as the bandwidth it is held against.
    double tokenTime = 1e30;
    for (int run = 0; run < 3; ++run) {
        auto cache = model.newCache();
        std::vector<float> logits = model.forward(prompt, &features, *cache);
        const auto decodeStart = Clock::now();
        for (int i = 0; i < decodeTokens; ++i) {
            const int32_t next = int32_t(std::max_element(logits.begin(), logits.end()) - logits.begin());
            logits = model.forward(std::span(&next, 1), nullptr, *cache);
        }
        tokenTime = std::min(tokenTime, seconds(Clock::now() - decodeStart) / decodeTokens);
    }
    const long peakKiB = peakResidentKiB();

    const ModelConfig& config = model.config();
    const double boundTime = decodeBytes(config) / bandwidth;
    const double encoderRate = encoderFlops(config, features.frames) / encoderTime / 1e9;
    const double promptRate = promptFlops(config, int(prompt.size())) / promptTime / 1e9;

    std::printf("\nutterance: %.0f s, %d frames, %d audio tokens, prompt %zu tokens\n", utteranceSeconds,
                features.frames, features.audioTokenCount, prompt.size());
    std::printf("log-mel features: %.1f ms\n", featureTime * 1e3);
    std::printf("encoder: %.1f ms, %.1f GFLOP/s\n", encoderTime * 1e3, encoderRate);
    std::printf("prompt (text part): %.1f ms, %.1f GFLOP/s\n", promptTime * 1e3, promptRate);
    std::printf("prompt throughput: %.0f tokens/s\n", double(prompt.size()) / promptTime);
    std::printf("decode: %.2f ms/token; bandwidth bound %.2f ms/token (%.0f MB/token); ratio %.2f (goal <= 1.5)\n",
                tokenTime * 1e3, boundTime * 1e3, decodeBytes(config) / 1e6, tokenTime / boundTime);
    const double streamTime = dependentStreamTime(pool, decodeProductBytes(config));
    std::printf("  streaming the same products one after another with no arithmetic: %.2f ms, ratio %.2f\n",
                streamTime * 1e3, streamTime / boundTime);

    std::printf("\nproducts against OpenBLAS sgemm (float weights) in this process:\n");
    double ours = 0, blas = 0, encoderBlas = 0, promptBlas = 0;
    const int tokens = features.audioTokenCount;
    compareWithSgemm({"encoder conv2 (BF16)", 800, 480, 4320, WeightFormat::bf16}, kernels, ours, blas);
    compareWithSgemm({"encoder fc1 (BF16)", tokens, 3584, 896, WeightFormat::bf16}, kernels, ours, encoderBlas);
    compareWithSgemm({"encoder fc2 (BF16)", tokens, 896, 3584, WeightFormat::bf16}, kernels, ours, blas);
    compareWithSgemm({"prompt gate/up (8-bit)", int(prompt.size()), 3072, 1024, WeightFormat::affine8}, kernels, ours,
                     promptBlas);
    compareWithSgemm({"prompt down (8-bit)", int(prompt.size()), 1024, 3072, WeightFormat::affine8}, kernels, ours, blas);
    std::printf("encoder throughput / sgemm(fc1 shape): %.2f (goal >= 0.5)\n", encoderRate / encoderBlas);
    std::printf("prompt throughput / sgemm(gate shape): %.2f (goal >= 0.5)\n", promptRate / promptBlas);

    const double total = featureTime + encoderTime + promptTime + decodeTokens * tokenTime;
    std::printf("\nreal-time factor (features + encoder + prompt + %d tokens) / %.0f s: %.3f (goal < 0.3)\n",
                decodeTokens, utteranceSeconds, total / utteranceSeconds);
    std::printf("peak resident memory: %.0f MB; model.safetensors %.0f MB; ratio %.2f (goal <= 1.3)\n",
                peakKiB / 1024.0, fileBytes / 1e6 * (1e6 / 1048576.0), peakKiB * 1024.0 / fileBytes);

    std::printf("load average at the end: %s\n", loadAverage().c_str());
    loaded.reset();
    std::filesystem::remove_all(folder);
    return 0;
}
