#include "common/Cancelled.h"
#include "common/MurvelError.h"
#include "common/SystemClock.h"
#include "fakes/FakeClock.h"
#include "platform/curl/CurlTransfer.h"
#include "support/EventLoop.h"
#include "support/FileMode.h"
#include "RangeFileServer.h"
#include "LoopbackHttpsServer.h"
#include "voicepack/ModelStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Fault = RangeFileServer::Fault;
using Stage = ModelDownloadProgress::Stage;

const char* const incompleteText = "The voice pack is incomplete. Please download it again.";
const char* const connectionText = "Couldn’t download the voice pack. Check your connection and try again.";
const char* const saveText = "Couldn’t save the voice pack. Check that there is enough free disk space and try again.";

std::string patterned(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 509 + static_cast<std::size_t>(seed)) % 256);
    return bytes;
}

QString sha256(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::filesystem::path& path, std::string_view content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Sends requests for the two public hubs to the loopback servers standing in for them.
class HubRouting final : public HttpTransfer {
public:
    HubRouting(std::shared_ptr<HttpTransfer> inner, std::vector<std::pair<std::string, std::string>> routes)
        : m_inner(std::move(inner)), m_routes(std::move(routes))
    {
    }

    void get(const Request& request, Receiver& receiver, std::stop_token stop) override
    {
        ++requests;
        Request routed = request;
        for (const auto& [from, to] : m_routes) {
            if (routed.url.starts_with(from))
                routed.url = to + routed.url.substr(from.size());
        }
        m_inner->get(routed, receiver, std::move(stop));
    }

    std::atomic<int> requests = 0;

private:
    std::shared_ptr<HttpTransfer> m_inner;
    std::vector<std::pair<std::string, std::string>> m_routes;
};

// Collects what the store logs in its category, from whichever thread.
class VoicePackLog {
public:
    VoicePackLog()
    {
        std::lock_guard lock(s_mutex);
        s_lines.clear();
        s_previous = qInstallMessageHandler(&VoicePackLog::handle);
    }
    ~VoicePackLog() { qInstallMessageHandler(s_previous); }

    static std::vector<std::string> lines()
    {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (QByteArray(context.category) != "murvel.voice-pack")
            return;
        std::lock_guard lock(s_mutex);
        s_lines.push_back(message.toStdString());
    }

    static inline std::mutex s_mutex;
    static inline std::vector<std::string> s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// Runs a task to its end on the event loop and hands back its result or its exception.
template <typename T>
T finish(QCoro::Task<T> task)
{
    using Slot = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
    Slot result{};
    std::exception_ptr error;
    bool done = false;
    auto run = [](QCoro::Task<T> awaited, Slot& out, std::exception_ptr& failure, bool& ended) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(awaited);
            else
                out = co_await std::move(awaited);
        } catch (...) {
            failure = std::current_exception();
        }
        ended = true;
    };
    auto running = run(std::move(task), result, error, done);
    if (!waitUntil([&] { return done; }, std::chrono::seconds(60)))
        throw std::runtime_error("the task did not end");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

std::string text(const QUrl& url) { return url.toString().toStdString(); }

class ModelStoreTest : public ::testing::Test {
protected:
    ModelStoreTest()
    {
        model.repository = QStringLiteral("test-owner/Test-ASR-8bit");
        model.revision = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
        const std::vector<std::pair<QString, std::size_t>> files = {
            {"config.json", 1000}, {"model.safetensors", 3 * 1'048'576 + 5}, {"vocab.json", 2000}};
        for (std::size_t i = 0; i < files.size(); ++i) {
            contents.push_back(patterned(files[i].second, int(i)));
            model.files.push_back(ModelFile{files[i].first, qint64(files[i].second), sha256(contents.back())});
        }
        const QList<QUrl> hubs = model.sources();
        routing = std::make_shared<HubRouting>(
            std::make_shared<CurlTransfer>(CurlTransfer::Options{certificate.certificateFile().toStdString(), true, 10}),
            std::vector<std::pair<std::string, std::string>>{{text(hubs[0]), text(primary.base())},
                                                             {text(hubs[1]), text(mirror.base())}});
        network = FileDownload::Environment{routing, std::make_shared<FakeClock>()};
    }

    void serveEverywhere()
    {
        for (std::size_t i = 0; i < contents.size(); ++i) {
            primary.serve(model.files[i].name.toStdString(), contents[i]);
            mirror.serve(model.files[i].name.toStdString(), contents[i]);
        }
    }

    std::unique_ptr<ModelStore> makeStore(std::optional<QList<QUrl>> sources = std::nullopt)
    {
        return std::make_unique<ModelStore>(model, directory, std::move(sources), network);
    }

    QCoro::Task<QString> startDownload(ModelStore& store, std::stop_token stop = {})
    {
        return store.download(
            [this](const ModelDownloadProgress& value) {
                std::lock_guard lock(progressMutex);
                progress.push_back(value);
            },
            std::move(stop));
    }

    QString download(ModelStore& store) { return finish(startDownload(store)); }

    std::string downloadFailure(ModelStore& store)
    {
        try {
            download(store);
        } catch (const MurvelError& error) {
            return error.errorDescription().toStdString();
        }
        ADD_FAILURE() << "the download did not fail";
        return {};
    }

    std::filesystem::path path(const std::string& name) const { return directory.toStdString() + "/" + name; }
    std::filesystem::path modelPath(std::size_t index) const { return path(model.files[index].name.toStdString()); }
    std::filesystem::path partialOf(std::size_t index) const
    {
        return path(model.files[index].name.toStdString() + ".partial");
    }

    void placeValid(std::size_t index)
    {
        std::filesystem::create_directories(directory.toStdString());
        writeFile(modelPath(index), contents[index]);
    }

    void placeWholePack()
    {
        for (std::size_t i = 0; i < contents.size(); ++i)
            placeValid(i);
    }

    ::testing::AssertionResult packIsWhole() const
    {
        for (std::size_t i = 0; i < contents.size(); ++i) {
            if (readAll(modelPath(i)) != contents[i])
                return ::testing::AssertionFailure() << model.files[i].name.toStdString() << " differs";
        }
        if (readAll(path(".complete")) != model.revision.toStdString())
            return ::testing::AssertionFailure() << "the marker does not hold the revision";
        return ::testing::AssertionSuccess();
    }

    static std::vector<RangeFileServer::Seen> requestsFor(const RangeFileServer& server, const std::string& name)
    {
        std::vector<RangeFileServer::Seen> found;
        for (const auto& seen : server.requests()) {
            if (seen.path == "/" + name)
                found.push_back(seen);
        }
        return found;
    }

    QTemporaryDir folder;
    LoopbackCertificate certificate;
    RangeFileServer::Tls tls() const
    {
        return {certificate.certificateFile().toStdString(), certificate.keyFile().toStdString()};
    }
    RangeFileServer primary{"127.0.0.1", tls()};
    RangeFileServer mirror{"127.0.0.2"};
    QwenModel model;
    std::vector<std::string> contents;
    std::shared_ptr<HubRouting> routing;
    FileDownload::Environment network;
    QString directory = folder.path() + QStringLiteral("/pack");
    VoicePackLog log;
    std::mutex progressMutex;
    std::vector<ModelDownloadProgress> progress;
};

TEST_F(ModelStoreTest, DownloadsAMissingPackFromTheRankedSourcesAndMarksItLast)
{
    serveEverywhere();
    auto store = makeStore();

    EXPECT_EQ(download(*store), directory);

    EXPECT_TRUE(packIsWhole());
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(directory.toStdString())) {
        entries.insert(entry.path().filename().string());
        EXPECT_EQ(modeOf(QString::fromStdString(entry.path().string())), 0600) << entry.path();
    }
    EXPECT_EQ(entries, (std::set<std::string>{"config.json", "model.safetensors", "vocab.json", ".complete"}));
    EXPECT_EQ(modeOf(directory), 0700);
    EXPECT_TRUE(finish(store->isInstalled()));

    // Equal probe times keep the primary hub first.
    EXPECT_EQ(VoicePackLog::lines(), std::vector<std::string>{"voice pack sources: huggingface.co > hf-mirror.com"});
    const auto probed = requestsFor(mirror, "model.safetensors");
    ASSERT_EQ(probed.size(), 1u);
    EXPECT_EQ(probed[0].range, "bytes=0-1048575");
    EXPECT_EQ(mirror.requests().size(), 1u);

    // Per file: where it starts, growth within the file, then its verification.
    std::int64_t completed = 0;
    auto value = progress.begin();
    for (const ModelFile& file : model.files) {
        ASSERT_NE(value, progress.end());
        EXPECT_EQ(*value++, (ModelDownloadProgress{Stage::downloading, completed, 1'048'576 * 3 + 5 + 3000}));
        for (; value != progress.end() && value->stage == Stage::downloading; ++value) {
            EXPECT_GT(value->completedBytes, completed);
            EXPECT_LE(value->completedBytes, completed + file.bytes);
        }
        completed += file.bytes;
        ASSERT_NE(value, progress.end());
        EXPECT_EQ(*value++, (ModelDownloadProgress{Stage::verifying, completed, model.totalBytes()}));
    }
    EXPECT_EQ(value, progress.end());
}

TEST_F(ModelStoreTest, SlowerHubIsRankedSecond)
{
    network.clock = std::make_shared<SystemClock>();
    serveEverywhere();
    primary.setDelay(300ms);
    auto store = makeStore();

    download(*store);

    EXPECT_TRUE(packIsWhole());
    EXPECT_EQ(VoicePackLog::lines(), std::vector<std::string>{"voice pack sources: hf-mirror.com > huggingface.co"});
    // The primary hub answered only its probe.
    EXPECT_EQ(primary.requests().size(), 1u);
}

TEST_F(ModelStoreTest, CompletePackIsVerifiedAgainWithoutAnyRequest)
{
    placeWholePack();
    writeFile(path(".complete"), "stale");
    auto store = makeStore();

    download(*store);

    EXPECT_EQ(routing->requests, 0);
    EXPECT_TRUE(packIsWhole());
    std::vector<ModelDownloadProgress> expected;
    std::int64_t completed = 0;
    for (const ModelFile& file : model.files) {
        expected.push_back({Stage::verifying, completed, model.totalBytes()});
        completed += file.bytes;
        expected.push_back({Stage::verifying, completed, model.totalBytes()});
    }
    EXPECT_EQ(progress, expected);
}

TEST_F(ModelStoreTest, PartialFileIsResumedWhenShorterAndDeletedWhenLonger)
{
    struct Case {
        const char* name;
        std::string partial;
        std::optional<std::string> range;
    };
    const std::string& big = contents[1];
    const std::vector<Case> cases = {
        {"prefix of 1,000 bytes", big.substr(0, 1000), "bytes=1000-"},
        {"longer than the file", big + "garbage", std::nullopt},
    };
    serveEverywhere();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory.toStdString());
        placeValid(0);
        placeValid(2);
        writeFile(partialOf(1), c.partial);
        auto store = makeStore(QList<QUrl>{primary.base()});

        download(*store);

        EXPECT_TRUE(packIsWhole());
        EXPECT_FALSE(std::filesystem::exists(partialOf(1)));
        EXPECT_EQ(requestsFor(primary, "model.safetensors").back().range, c.range);
    }
}

TEST_F(ModelStoreTest, EachSourceFailureIsHandledAsItsKindRequires)
{
    struct Case {
        const char* name;
        std::optional<std::size_t> partialBytes;
        std::optional<Fault> primaryFault;
        std::string mirrorContent;
        // Empty when the download succeeds.
        std::string failure;
        std::optional<std::string> mirrorRange;
    };
    const std::string& big = contents[1];
    std::string sameSizeOtherBytes = big;
    sameSizeOtherBytes[2'000'000] ^= 0x5a;
    const std::vector<Case> cases = {
        {"416 discards the partial file", 1000, Fault::status(416), big, {}, std::nullopt},
        {"dropped connection is resumed by the next source", std::nullopt, Fault::dropAfter(1'572'864), big, {},
         "bytes=1572864-"},
        {"range from the wrong byte discards the partial file", 1000, Fault::startAt(0), big, {}, std::nullopt},
        {"other status keeps the partial file", 1000, Fault::status(503), big, {}, "bytes=1000-"},
        {"mirror serves other bytes", std::nullopt, Fault::status(404), sameSizeOtherBytes, incompleteText,
         std::nullopt},
        {"mirror serves another size", std::nullopt, Fault::status(404), big + "x", connectionText, std::nullopt},
    };
    for (std::size_t i = 0; i < contents.size(); ++i)
        primary.serve(model.files[i].name.toStdString(), contents[i]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory.toStdString());
        placeValid(0);
        placeValid(2);
        if (c.partialBytes)
            writeFile(partialOf(1), big.substr(0, *c.partialBytes));
        primary.addFault("model.safetensors", *c.primaryFault);
        mirror.serve("model.safetensors", c.mirrorContent);
        auto store = makeStore(QList<QUrl>{primary.base(), mirror.base()});

        if (c.failure.empty()) {
            download(*store);
            EXPECT_TRUE(packIsWhole());
        } else {
            EXPECT_EQ(downloadFailure(*store), c.failure);
            EXPECT_FALSE(std::filesystem::exists(path(".complete")));
        }
        EXPECT_FALSE(std::filesystem::exists(partialOf(1)));
        EXPECT_EQ(requestsFor(mirror, "model.safetensors").back().range, c.mirrorRange);
    }
}

TEST_F(ModelStoreTest, WithoutAnyNetworkThePartialFileStaysForNextTime)
{
    const QList<QUrl> unreachable = {QUrl("http://127.0.0.1:1/private-path/"), QUrl("http://127.0.0.2:1/private-path/")};
    placeValid(0);
    writeFile(partialOf(1), contents[1].substr(0, 1000));
    auto store = makeStore(unreachable);

    EXPECT_EQ(downloadFailure(*store), connectionText);
    EXPECT_EQ(FileDownload::fileSize(partialOf(1)), 1000);
    // Each source's failure is in the log with the transfer's reason, and of its address only the host.
    const std::vector<std::string> lines = VoicePackLog::lines();
    for (const std::string host : {"127.0.0.1", "127.0.0.2"}) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& text) {
            return text.starts_with("voice pack file model.safetensors from " + host + " failed: ");
        });
        ASSERT_NE(line, lines.end()) << host;
        EXPECT_NE(line->find("connect"), std::string::npos) << *line;
    }
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("private-path"), std::string::npos) << line;

    // Both probes give nothing: the order stays as it was.
    EXPECT_EQ(ModelStore::rankSources(network, unreachable, "model.safetensors", {}), unreachable);
    EXPECT_EQ(VoicePackLog::lines().back(), "voice pack sources: 127.0.0.1 > 127.0.0.2");
}

TEST_F(ModelStoreTest, EmptySourceListAcceptsOnlyACompletePack)
{
    auto store = makeStore(QList<QUrl>{});
    placeValid(0);
    placeValid(1);
    EXPECT_EQ(downloadFailure(*store), connectionText);

    placeValid(2);
    EXPECT_EQ(download(*store), directory);
    EXPECT_TRUE(packIsWhole());
    EXPECT_EQ(routing->requests, 0);
}

TEST_F(ModelStoreTest, LocalWriteFailureEndsTheDownloadAtOnceWithItsOwnMessage)
{
    serveEverywhere();
    placeValid(0);
    // The partial file's place is taken by a folder, so the file cannot be opened for writing.
    std::filesystem::create_directories(partialOf(1));
    auto store = makeStore(QList<QUrl>{primary.base(), mirror.base()});

    EXPECT_EQ(downloadFailure(*store), saveText);
    EXPECT_TRUE(mirror.requests().empty());
}

TEST_F(ModelStoreTest, CancellingOrEndingTheStoreStopsAStalledTransferPromptly)
{
    for (const bool endStore : {false, true}) {
        SCOPED_TRACE(endStore ? "store ended" : "task cancelled");
        std::filesystem::remove_all(directory.toStdString());
        serveEverywhere();
        primary.addFault("config.json", Fault::stall(100));
        auto store = makeStore(QList<QUrl>{primary.base(), mirror.base()});
        std::stop_source stop;
        auto task = startDownload(*store, stop.get_token());
        ASSERT_TRUE(waitUntil([&] { return FileDownload::fileSize(partialOf(0)) == 100; }));

        const auto stoppedAt = std::chrono::steady_clock::now();
        if (endStore)
            store.reset();
        else
            stop.request_stop();
        EXPECT_THROW(finish(std::move(task)), Cancelled);

        EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 2s);
        EXPECT_EQ(FileDownload::fileSize(partialOf(0)), 100);
        EXPECT_TRUE(mirror.requests().empty());
    }
}

TEST_F(ModelStoreTest, InstalledMeansMarkerAndSizesWithoutReadingContents)
{
    struct Case {
        const char* name;
        bool marker;
        std::function<void()> damage;
        bool installed;
    };
    const std::vector<Case> cases = {
        {"all valid, no marker", false, [] {}, false},
        {"marker, one file of another size", true, [&] { writeFile(modelPath(2), "short"); }, false},
        {"marker, one file missing", true, [&] { std::filesystem::remove(modelPath(0)); }, false},
        {"marker, damaged content of the right size", true,
         [&] { writeFile(modelPath(0), std::string(contents[0].size(), 'z')); }, true},
        {"marker and valid files", true, [] {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory.toStdString());
        placeWholePack();
        if (c.marker)
            writeFile(path(".complete"), model.revision.toStdString());
        c.damage();
        auto store = makeStore();
        EXPECT_EQ(finish(store->isInstalled()), c.installed);
    }
}

TEST_F(ModelStoreTest, VerifyFileComparesSizeAndDigest)
{
    placeWholePack();
    ModelFile withoutDigest = model.files[0];
    withoutDigest.sha256.reset();
    ModelFile otherDigest = model.files[0];
    otherDigest.sha256 = sha256("something else");
    struct Case {
        const char* name;
        std::filesystem::path file;
        ModelFile entry;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"matching file", modelPath(1), model.files[1], true},
        {"other digest", modelPath(0), otherDigest, false},
        {"no digest, right size", modelPath(0), withoutDigest, true},
        {"no digest, other size", modelPath(2), withoutDigest, false},
        {"missing file", path("nothing"), model.files[0], false},
    };
    auto store = makeStore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(finish(store->verifyFile(QString::fromStdString(c.file.string()), c.entry, {})), c.valid);
    }
}

TEST_F(ModelStoreTest, RemoveDeletesTheRepositoryFolderOnlyForThePackInItsOwnPlace)
{
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    const std::filesystem::path own = model.defaultDirectory().toStdString();
    const std::filesystem::path otherRevision = own.parent_path() / "older";
    const std::filesystem::path elsewhere = directory.toStdString();
    for (const auto& folderPath : {own, otherRevision, elsewhere}) {
        std::filesystem::create_directories(folderPath);
        writeFile(folderPath / "config.json", "{}");
    }

    ModelStore elsewhereStore(model, directory, std::nullopt, network);
    finish(elsewhereStore.remove());
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_TRUE(std::filesystem::exists(own));

    ModelStore ownStore(model, std::nullopt, std::nullopt, network);
    finish(ownStore.remove());
    EXPECT_FALSE(std::filesystem::exists(own.parent_path()));
    EXPECT_TRUE(std::filesystem::exists(own.parent_path().parent_path()));

    // Nothing left to remove is no error.
    EXPECT_NO_THROW(finish(ownStore.remove()));
    qputenv("XDG_DATA_HOME", previous);
}

} // namespace
} // namespace murvel::test
