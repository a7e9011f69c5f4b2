// Speed of the speech runtime's text and audio front ends.
// Log-mel: compute time for 10 s of audio as a fraction of the audio's own duration (real-time factor).
// Tokenizer (when MURVEL_TOKENIZER_DATA names the fetched vocabulary): first and repeated encoding of
// the same text, as a ratio, and throughput.
#include "asr/LogMelFrontEnd.h"
#include "asr/Tokenizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using murvel::asr::LogMelFrontEnd;
using murvel::asr::Tokenizer;

namespace {

template <typename F>
double bestSeconds(int runs, F&& work)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void benchLogMel()
{
    constexpr double seconds = 10.0;
    std::vector<float> samples(static_cast<std::size_t>(seconds * LogMelFrontEnd::sampleRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i)) + 0.01 * std::sin(1.3 * i));
    const LogMelFrontEnd frontEnd;
    std::size_t sink = 0;
    const double elapsed = bestSeconds(5, [&] { sink += frontEnd.compute(samples).size(); });
    std::printf("log-mel: %.1f ms for %.0f s of audio, real-time factor %.4f (%zu values)\n", elapsed * 1e3, seconds,
                elapsed / seconds, sink / 5);
}

void benchTokenizer()
{
    const char* folder = std::getenv("MURVEL_TOKENIZER_DATA");
    if (folder == nullptr) {
        std::printf("tokenizer: skipped, MURVEL_TOKENIZER_DATA is not set\n");
        return;
    }
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "Meeting notes " + std::to_string(i) + ": we agreed to ship version " + std::to_string(i % 7)
            + " on Friday, 会议纪要第" + std::to_string(i) + "条：周五发布。Don't forget the café's réservation! 👍\n";
    const std::string vocab = readFile(std::filesystem::path(folder) / "vocab.json");
    const std::string merges = readFile(std::filesystem::path(folder) / "merges.txt");
    std::optional<Tokenizer> tokenizer;
    const double load = bestSeconds(1, [&] { tokenizer.emplace(Tokenizer::fromData(vocab, merges, {})); });
    std::size_t tokens = 0;
    const double first = bestSeconds(1, [&] { tokens = tokenizer->encode(text).size(); });
    const double repeated = bestSeconds(5, [&] { tokens = tokenizer->encode(text).size(); });
    const auto ids = tokenizer->encode(text);
    const double decode = bestSeconds(5, [&] { tokens = tokenizer->decode(ids).size(); });
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    std::printf("tokenizer: load %.0f ms; encode %.2f MB (%zu tokens) first %.1f ms (%.1f MB/s), repeated %.1f ms "
                "(%.1f MB/s), first/repeated %.2f; decode %.1f ms\n",
                load * 1e3, megabytes, ids.size(), first * 1e3, megabytes / first, repeated * 1e3,
                megabytes / repeated, first / repeated, decode * 1e3);
}

} // namespace

int main()
{
    benchLogMel();
    benchTokenizer();
}
