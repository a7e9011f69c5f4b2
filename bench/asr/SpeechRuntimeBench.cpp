// Speed and memory of the speech runtime on models with the real 0.6B and 1.7B shapes and random
// weights, each written to a temporary folder on the run and removed afterwards.
//
//   bench_asr [--sizes=0.6B,1.7B] [--threads=8,2,1] [--rounds=5]
//
// Every figure is printed for each size and each thread count; one thread measures decoding only.
// Ratios are taken against references run in the same process, round by round: decoding against
// streaming the same bytes with no arithmetic, and products against OpenBLAS sgemm.

#include "SyntheticSpeechModel.h"

#include "asr/MatrixKernels.h"
#include "asr/QwenAsrModel.h"
#include "asr/QwenAsrRuntime.h"
#include "asr/TensorStore.h"

#include <cblas.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace murvel::asr;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double utteranceSeconds = 10.0;
// Tokens a 10 s utterance typically yields: about four per second of speech.
constexpr int decodeTokens = 40;
// Tokens of each round that holds decoding against its floor.
constexpr int roundTokens = 20;

struct Options {
    std::vector<std::string> sizes{"0.6B", "1.7B"};
    std::vector<unsigned> threads{8, 2, 1};
    int rounds = 5;
};

std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        items.push_back(item);
    return items;
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name) { return arg.substr(std::strlen(name)); };
        if (arg.rfind("--sizes=", 0) == 0) {
            options.sizes = splitList(value("--sizes="));
        } else if (arg.rfind("--threads=", 0) == 0) {
            options.threads.clear();
            for (const std::string& t : splitList(value("--threads=")))
                options.threads.push_back(unsigned(std::stoul(t)));
        } else if (arg.rfind("--rounds=", 0) == 0) {
            options.rounds = std::max(1, std::stoi(value("--rounds=")));
        }
    }
    return options;
}

synthetic::ModelShape shapeOf(const std::string& size)
{
    if (size == "0.6B")
        return synthetic::ModelShape::small();
    if (size == "1.7B")
        return synthetic::ModelShape::large();
    throw std::invalid_argument("unknown model size " + size + " (0.6B or 1.7B)");
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double timeOf(const std::function<void()>& run)
{
    const auto start = Clock::now();
    run();
    return seconds(Clock::now() - start);
}

// Best time of `repeats` runs.
double bestTime(int repeats, const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i)
        best = std::min(best, timeOf(run));
    return best;
}

struct Spread {
    double median, low, high;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

__attribute__((target("avx2"))) double sumRange(const float* data, std::size_t count)
{
    __m256 a = _mm256_setzero_ps(), b = a, c = a, d = a;
    for (std::size_t i = 0; i + 32 <= count; i += 32) {
        a = _mm256_add_ps(a, _mm256_loadu_ps(data + i));
        b = _mm256_add_ps(b, _mm256_loadu_ps(data + i + 8));
        c = _mm256_add_ps(c, _mm256_loadu_ps(data + i + 16));
        d = _mm256_add_ps(d, _mm256_loadu_ps(data + i + 24));
    }
    float lanes[8];
    _mm256_storeu_ps(lanes, _mm256_add_ps(_mm256_add_ps(a, b), _mm256_add_ps(c, d)));
    double sum = 0;
    for (float v : lanes)
        sum += v;
    return sum;
}

// Read bandwidth of the pool's threads streaming a buffer far larger than the caches, in bytes per second.
double readBandwidth(ThreadPool& pool)
{
    const std::size_t count = std::size_t(256) << 20; // 1 GiB of floats
    float* data = static_cast<float*>(std::aligned_alloc(64, count * sizeof(float)));
    std::memset(data, 1, count * sizeof(float));
    const std::size_t parts = pool.size() * 4;
    const std::size_t part = count / parts;
    std::vector<double> sums(parts);
    const double time = bestTime(3, [&] {
        pool.run(parts, [&](std::size_t i) { sums[i] = sumRange(data + i * part, part); });
    });
    std::free(data);
    return double(count * sizeof(float)) / time;
}

// The bytes of a decode step, streamed with no arithmetic as the step reads them: each product's codes,
// scales and biases where the model's file maps them (the page cache's own pages, as the runtime's
// mapping reads them), and each layer's key/value cache, one phase after another, each shared out over
// the threads and finished before the next starts. What the machine allows for that pattern: the floor
// the decode step is held against.
class StreamFloor {
public:
    StreamFloor(const std::filesystem::path& folder, const ModelConfig& config, int positions) : store_(folder)
    {
        const auto& t = config.text;
        const std::size_t kv = std::size_t(t.numKeyValueHeads) * t.headDim;
        const std::size_t cacheHalves = 2 * kv * std::size_t(positions); // keys and values
        cache_.resize(cacheHalves / 2, 1.0f);
        for (int layer = 0; layer < t.numHiddenLayers; ++layer) {
            const std::string p = "model.layers." + std::to_string(layer) + ".";
            addPhase({p + "self_attn.q_proj", p + "self_attn.k_proj", p + "self_attn.v_proj"});
            phases_.push_back({std::as_bytes(std::span(cache_))});
            addPhase({p + "self_attn.o_proj"});
            addPhase({p + "mlp.gate_proj", p + "mlp.up_proj"});
            addPhase({p + "mlp.down_proj"});
        }
        addPhase({store_.contains("lm_head.weight") ? "lm_head" : "model.embed_tokens"});
        for (const auto& phase : phases_)
            for (const auto& range : phase)
                total_ += double(range.size());
    }

    double bytes() const { return total_; }

    // Mean time of one pass over `passes` passes.
    double passTime(ThreadPool& pool, int passes) const
    {
        const std::size_t tasks = pool.size() * 3;
        std::vector<double> sums(tasks);
        return timeOf([&] {
                   for (int pass = 0; pass < passes; ++pass)
                       for (const auto& phase : phases_)
                           pool.run(tasks, [&](std::size_t i) {
                               double sum = 0;
                               for (const auto& range : phase) {
                                   const std::size_t part = range.size() / tasks / 128 * 32; // floats, whole 128-byte steps
                                   sum += sumRange(reinterpret_cast<const float*>(range.data()) + i * part, part);
                               }
                               sums[i] += sum;
                           });
               })
               / passes;
    }

private:
    void addPhase(std::initializer_list<std::string> modules)
    {
        std::vector<std::span<const std::byte>> phase;
        for (const std::string& module : modules)
            for (const char* part : {".weight", ".scales", ".biases"})
                phase.push_back(store_.tensor(module + part).bytes);
        phases_.push_back(std::move(phase));
    }

    TensorStore store_;
    std::vector<float> cache_;
    std::vector<std::vector<std::span<const std::byte>>> phases_;
    double total_ = 0;
};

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

// Empties the page cache, so the model is read from disk again; needs root.
bool dropPageCache()
{
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3" << std::flush;
    return bool(drop);
}

struct GemmShape {
    const char* what;
    int m, n, k;
    WeightFormat format;
};

// CPU time of all the process's threads together.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Returns once no thread of the process keeps a core busy (at most after a second). OpenBLAS's workers spin
// for about 2^28 processor ticks after each call (OPENBLAS_THREAD_TIMEOUT changes that only when set before
// the library loads), and the pool's for a moment; either would slow whatever is timed next.
void waitUntilIdle()
{
    constexpr auto step = std::chrono::milliseconds(5);
    for (int i = 0; i < 200; ++i) {
        const double before = processCpuSeconds();
        std::this_thread::sleep_for(step);
        if (processCpuSeconds() - before < 0.1 * seconds(step))
            return;
    }
}

// From an idle process: untimed calls for a tenth of a second, to wake the threads, warm the caches and let
// the cores come back to speed (a product timed within a few milliseconds of an idle spell ran at 0.6 times
// its speed here, and the slower side got more of its warming inside its own timing), then the best of three.
double warmBestTime(const std::function<void()>& run)
{
    constexpr auto warming = std::chrono::milliseconds(100);
    waitUntilIdle();
    for (const auto start = Clock::now(); Clock::now() - start < warming;)
        run();
    return bestTime(3, run);
}

// Our product on weights in the model's storage format against OpenBLAS sgemm on float weights, in
// interleaved rounds, each side at its best in every round; answers the median of the rounds' ours / sgemm.
double compareWithSgemm(const GemmShape& shape, const MatrixKernels& kernels, int rounds)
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
    const double gigaflops = 2.0 * shape.m * shape.n * shape.k / 1e9;
    std::vector<double> ours, blas, ratios;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(gigaflops / warmBestTime([&] {
            kernels.multiply(a.data(), shape.m, shape.k, matrix, nullptr, c.data(), shape.n);
        }));
        blas.push_back(gigaflops / warmBestTime([&] {
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, shape.m, shape.n, shape.k, 1.0f, a.data(), shape.k,
                        w.data(), shape.k, 0.0f, c.data(), shape.n);
        }));
        ratios.push_back(ours.back() / blas.back());
    }
    const Spread o = spreadOf(ours), b = spreadOf(blas), r = spreadOf(ratios);
    std::printf("    %-24s %4d x %4d x %4d   ours %4.0f [%4.0f-%4.0f]   sgemm %4.0f [%4.0f-%4.0f] GFLOP/s"
                "   ratio %.2f [%.2f-%.2f]\n",
                shape.what, shape.m, shape.n, shape.k, o.median, o.low, o.high, b.median, b.low, b.high, r.median,
                r.low, r.high);
    return r.median;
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

std::vector<float> testUtterance()
{
    std::vector<float> samples(std::size_t(utteranceSeconds * 16000));
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(float(i) * 0.07f) * std::sin(float(i) * 0.0003f) + noise(rng);
    return samples;
}

int32_t argmax(const std::vector<float>& logits)
{
    return int32_t(std::max_element(logits.begin(), logits.end()) - logits.begin());
}

// Mean time of each of `tokens` decode steps after the prompt in `cache`.
double decodeTime(QwenAsrModel& model, DecoderCache& cache, std::vector<float> logits, int tokens)
{
    return timeOf([&] {
               for (int i = 0; i < tokens; ++i) {
                   const int32_t next = argmax(logits);
                   logits = model.forward(std::span(&next, 1), nullptr, cache);
               }
           })
           / tokens;
}

// A whole utterance as the application runs it: features, encoder and prompt, then the tokens.
double utteranceTime(QwenAsrModel& model, std::span<const float> samples, int tokens = decodeTokens)
{
    return timeOf([&] {
        const AudioFeatures features = model.audioFeatures(samples);
        auto cache = model.newCache();
        std::vector<float> logits =
            model.forward(model.promptTokenIds(features.audioTokenCount, "", "English"), &features, *cache);
        decodeTime(model, *cache, std::move(logits), tokens);
    });
}

QwenAsrModel& asQwen(std::unique_ptr<SpeechModel>& model)
{
    return dynamic_cast<QwenAsrModel&>(*model);
}

// The first utterance after loading a model whose file is not in the page cache, against the one
// after it; and the memory the model takes once it has run.
void measureColdStart(const std::filesystem::path& folder, unsigned threads, const std::vector<float>& samples,
                      double fileBytes)
{
    const bool cold = dropPageCache();
    resetPeakResident();
    QwenAsrRuntime runtime(threads);
    std::unique_ptr<SpeechModel> loaded;
    const double load = timeOf([&] { loaded = runtime.load(folder, {}); });
    QwenAsrModel& model = asQwen(loaded);
    const double first = utteranceTime(model, samples);
    const double second = utteranceTime(model, samples);
    const long peakKiB = peakResidentKiB();
    std::printf("  load %s: %.2f s; first utterance after it %.2f s, the next %.2f s; ratio %.2f (goal <= 1.2)\n",
                cold ? "from a cold page cache" : "(page cache not dropped: needs root)", load, first, second,
                first / second);
    std::printf("  peak resident memory: %.0f MB; model.safetensors %.0f MB; ratio %.2f (goal <= 1.3)\n",
                peakKiB / 1024.0, fileBytes / 1048576.0, peakKiB * 1024.0 / fileBytes);
}

// Decoding against the floor, in interleaved rounds from the same prompt; the prompt is run by
// `prefiller`, so a slow thread count costs no more than its own decoding. Answers the median time a token.
double measureDecode(QwenAsrModel& model, QwenAsrModel& prefiller, ThreadPool& pool, StreamFloor& floor,
                     const std::vector<int32_t>& prompt, int rounds)
{
    std::vector<double> tokens, floors, ratios;
    for (int round = 0; round < rounds; ++round) {
        auto cache = model.newCache();
        std::vector<float> logits = prefiller.forward(prompt, nullptr, *cache);
        tokens.push_back(decodeTime(model, *cache, std::move(logits), roundTokens));
        floors.push_back(floor.passTime(pool, roundTokens));
        ratios.push_back(tokens.back() / floors.back());
    }
    const Spread token = spreadOf(tokens), stream = spreadOf(floors), ratio = spreadOf(ratios);
    std::printf("  decode: %.2f ms/token [%.2f-%.2f]; no-arithmetic floor %.2f ms [%.2f-%.2f] (%.0f MB/token);"
                " ratio %.2f [%.2f-%.2f] over %d rounds (goal <= 1.2)\n",
                token.median * 1e3, token.low * 1e3, token.high * 1e3, stream.median * 1e3, stream.low * 1e3,
                stream.high * 1e3, floor.bytes() / 1e6, ratio.median, ratio.low, ratio.high, rounds);
    const double bandwidth = readBandwidth(pool);
    std::printf("  one long stream: %.1f GB/s, %.2f ms for a token's bytes; the floor is %.2fx that\n",
                bandwidth / 1e9, floor.bytes() / bandwidth * 1e3, stream.median * bandwidth / floor.bytes());
    return token.median;
}

double realTimeFactorGoal(const std::string& size, unsigned threads)
{
    if (threads >= 8)
        return size == "0.6B" ? 0.1 : 0.2;
    return size == "1.7B" && threads == 2 ? 0.5 : 0;
}

// Every figure of one model size on `threads` threads.
void measureThreads(const std::string& size, const std::filesystem::path& folder, unsigned threads,
                    QwenAsrModel& prefiller, StreamFloor& floor, const std::vector<float>& samples, int rounds)
{
    std::printf("\n %s, %u thread%s; load average %s\n", size.c_str(), threads, threads == 1 ? "" : "s",
                loadAverage().c_str());
    QwenAsrRuntime runtime(threads);
    auto loaded = runtime.load(folder, {});
    QwenAsrModel& model = asQwen(loaded);
    ThreadPool pool(threads);
    const ModelConfig& config = model.config();
    // Touches every weight once, so that no figure pays for mapping this model's pages.
    utteranceTime(model, std::span(samples).first(16000), 1);

    AudioFeatures features = model.audioFeatures(samples);
    const std::vector<int32_t> prompt = model.promptTokenIds(features.audioTokenCount, "", "English");
    const double tokenTime = measureDecode(model, prefiller, pool, floor, prompt, rounds);
    if (threads == 1)
        return;

    const int repeats = size == "0.6B" ? 3 : 2;
    const double featureTime = bestTime(repeats, [&] { features = model.audioFeatures(samples); });
    const double encoderTime = bestTime(repeats, [&] { model.encodeAudio(features); });
    const double promptTime = bestTime(repeats, [&] {
        auto cache = model.newCache();
        model.forward(prompt, nullptr, *cache);
    });
    std::printf("  utterance: %.0f s, %d frames, %d audio tokens, prompt %zu tokens\n", utteranceSeconds,
                features.frames, features.audioTokenCount, prompt.size());
    std::printf("  log-mel features: %.1f ms\n", featureTime * 1e3);
    std::printf("  encoder: %.1f ms, %.1f GFLOP/s\n", encoderTime * 1e3,
                encoderFlops(config, features.frames) / encoderTime / 1e9);
    std::printf("  prompt (text part): %.1f ms, %.0f tokens/s, %.1f GFLOP/s\n", promptTime * 1e3,
                double(prompt.size()) / promptTime, promptFlops(config, int(prompt.size())) / promptTime / 1e9);

    std::printf("  products against OpenBLAS sgemm (float weights) on as many threads, GFLOP/s and ratio as the\n"
                "  median [lowest-highest] of %d interleaved rounds:\n",
                rounds);
    openblas_set_num_threads(int(threads));
    const MatrixKernels kernels(pool);
    const auto& a = config.audio;
    const auto& t = config.text;
    const int tokens = features.audioTokenCount, rows = int(prompt.size());
    const double encoderRatio = std::min(
        {compareWithSgemm({"encoder conv2 (BF16)", 800, a.downsampleHiddenSize, 9 * a.downsampleHiddenSize,
                           WeightFormat::bf16},
                          kernels, rounds),
         compareWithSgemm({"encoder fc1 (BF16)", tokens, a.encoderFfnDim, a.dModel, WeightFormat::bf16}, kernels,
                          rounds),
         compareWithSgemm({"encoder fc2 (BF16)", tokens, a.dModel, a.encoderFfnDim, WeightFormat::bf16}, kernels,
                          rounds)});
    const double promptRatio = std::min(
        compareWithSgemm({"prompt gate/up (8-bit)", rows, t.intermediateSize, t.hiddenSize, WeightFormat::affine8},
                         kernels, rounds),
        compareWithSgemm({"prompt down (8-bit)", rows, t.hiddenSize, t.intermediateSize, WeightFormat::affine8},
                         kernels, rounds));
    // OpenBLAS's workers are still spinning; what is timed next must not share the cores with them.
    waitUntilIdle();
    std::printf("  lowest ratio: encoder %.2f (goal >= 1.5), prompt %.2f (goal >= 3)\n", encoderRatio, promptRatio);

    const double total = featureTime + encoderTime + promptTime + decodeTokens * tokenTime;
    const double goal = realTimeFactorGoal(size, threads);
    std::printf("  real-time factor (features + encoder + prompt + %d tokens) / %.0f s: %.3f", decodeTokens,
                utteranceSeconds, total / utteranceSeconds);
    if (goal > 0)
        std::printf(" (goal < %.1f)", goal);
    std::printf("\n");
}

void measureSize(const std::string& size, const Options& options, const std::vector<float>& samples)
{
    const auto folder =
        std::filesystem::temp_directory_path() / ("murvel-bench-asr-" + std::to_string(getpid()) + "-" + size);
    const double writeTime = timeOf([&] { synthetic::SyntheticModel(shapeOf(size), 1).write(folder); });
    const double fileBytes = double(std::filesystem::file_size(folder / "model.safetensors"));
    std::printf("\n== %s model (synthetic, written in %.1f s)\n", size.c_str(), writeTime);

    const unsigned most = *std::max_element(options.threads.begin(), options.threads.end());
    measureColdStart(folder, most, samples, fileBytes);
    {
        // Runs every prompt the decoding rounds start from.
        QwenAsrRuntime runtime(most);
        auto prefiller = runtime.load(folder, {});
        // Decoding rounds read the cache at the prompt's length plus half a round on average.
        QwenAsrModel& model = asQwen(prefiller);
        const int promptTokens =
            int(model.promptTokenIds(model.audioFeatures(samples).audioTokenCount, "", "English").size());
        StreamFloor floor(folder, model.config(), promptTokens + roundTokens / 2);
        for (unsigned threads : options.threads)
            measureThreads(size, folder, threads, asQwen(prefiller), floor, samples, options.rounds);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    std::printf("Speech runtime benchmark; %u processors; load average %s\n", std::thread::hardware_concurrency(),
                loadAverage().c_str());
    const std::vector<float> samples = testUtterance();
    for (const std::string& size : options.sizes)
        measureSize(size, options, samples);
    std::printf("\nload average at the end: %s\n", loadAverage().c_str());
    return 0;
}
