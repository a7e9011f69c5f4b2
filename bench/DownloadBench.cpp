// Measures the voice pack's two heavy paths against the standard tools on the same data:
// verifying a 1 GiB file (against sha256sum) and downloading it from a loopback server (against
// the curl command-line tool). Run by hand: bench_DownloadBench [folder]
#include "common/SystemClock.h"
#include "platform/curl/CurlTransfer.h"
#include "voicepack/FileDownload.h"
#include "voicepack/ModelStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace murvel;
using Seconds = std::chrono::duration<double>;

namespace {

constexpr std::int64_t fileBytes = 1LL << 30;
constexpr int rounds = 3;

void makeFile(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (std::int64_t written = 0; written < fileBytes; written += std::int64_t(block.size() * 8)) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
    }
}

template <typename F>
double bestOf(F run)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void runTool(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

bool verifyWithStore(ModelStore& store, const QString& path, const ModelFile& file)
{
    bool valid = false;
    bool done = false;
    auto task = [](ModelStore& s, QString p, ModelFile f, bool& out, bool& ended) -> QCoro::Task<> {
        out = co_await s.verifyFile(p, f, {});
        ended = true;
    }(store, path, file, valid, done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return valid;
}

std::string digestBySha256sum(const std::string& path)
{
    std::string line(64, '\0');
    FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
    const size_t got = std::fread(line.data(), 1, 64, pipe);
    pclose(pipe);
    line.resize(got);
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch(argc > 1 ? QString::fromLocal8Bit(argv[1]) + "/download-bench-XXXXXX"
                                   : QDir::tempPath() + "/download-bench-XXXXXX");
    const std::string folder = scratch.path().toStdString();
    const std::string source = folder + "/source.bin";
    std::printf("making a 1 GiB file in %s\n", folder.c_str());
    makeFile(source);

    // Verification, page cache warm for both.
    ModelFile entry{"source.bin", fileBytes, QString::fromStdString(digestBySha256sum(source))};
    ModelStore store(QwenModel{}, QString::fromStdString(folder));
    const double reference = bestOf([&] { runTool("sha256sum '" + source + "' > /dev/null"); });
    bool valid = false;
    const double ours = bestOf([&] { valid = verifyWithStore(store, QString::fromStdString(source), entry); });
    if (!valid) {
        std::fprintf(stderr, "the digest did not match\n");
        return 1;
    }

    // Download from a loopback server that streams the file from disk.
    httplib::Server server;
    server.Get("/source.bin", [&](const httplib::Request&, httplib::Response& response) {
        const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        response.set_content_provider(
            std::size_t(fileBytes), "application/octet-stream",
            [fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::vector<char> piece(std::min<std::size_t>(length, 1 << 20));
                const ssize_t got = ::pread(fd, piece.data(), piece.size(), off_t(offset));
                return got > 0 && sink.write(piece.data(), std::size_t(got));
            },
            [fd](bool) { ::close(fd); });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/source.bin";

    const std::string curlTarget = folder + "/by-curl.bin";
    const std::string ourTarget = folder + "/ours.bin";
    const double curlTime = bestOf([&] {
        ::unlink(curlTarget.c_str());
        runTool("curl -sS -o '" + curlTarget + "' -H 'Accept-Encoding: identity' '" + url + "'");
    });
    FileDownload::Environment environment{
        std::make_shared<CurlTransfer>(CurlTransfer::Options{{}, true, 10}), std::make_shared<SystemClock>()};
    const double ourTime = bestOf([&] {
        ::unlink(ourTarget.c_str());
        FileDownload::fetch(environment, QUrl(QString::fromStdString(url)), ourTarget, fileBytes, [](std::int64_t) {},
                            {});
    });
    server.stop();
    listener.join();
    if (FileDownload::fileSize(ourTarget) != fileBytes) {
        std::fprintf(stderr, "the download is incomplete\n");
        return 1;
    }

    const double gib = double(fileBytes) / (1 << 30);
    std::printf("verify 1 GiB:   sha256sum %.3f s (%.2f GiB/s), ours %.3f s (%.2f GiB/s); ratio %.2fx (goal >= 0.9x)\n",
                reference, gib / reference, ours, gib / ours, reference / ours);
    std::printf("download 1 GiB: curl %.3f s (%.2f GiB/s), ours %.3f s (%.2f GiB/s); ratio %.2fx (goal >= 0.8x)\n",
                curlTime, gib / curlTime, ourTime, gib / ourTime, curlTime / ourTime);
    return 0;
}
