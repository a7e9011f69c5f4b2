#include "common/Cancelled.h"
#include "common/SystemClock.h"
#include "fakes/FakeClock.h"
#include "platform/curl/CurlTransfer.h"
#include "RangeFileServer.h"
#include "LoopbackHttpsServer.h"
#include "voicepack/FileDownload.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Fault = RangeFileServer::Fault;
using Kind = FileDownload::Failure::Kind;

// Bytes whose value depends on their offset, so a piece from the wrong place shows.
std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Compares without printing megabytes of binary on failure.
::testing::AssertionResult holds(const std::filesystem::path& path, const std::string& expected)
{
    const std::string actual = readAll(path);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << "file has " << actual.size() << " bytes, expected " << expected.size()
                                         << "; first difference at " << (mismatch.first - actual.begin());
}

void writeFile(const std::filesystem::path& path, std::string_view content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Waits, within a bound, for something another thread does.
bool eventually(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class FileDownloadTest : public ::testing::Test {
protected:
    FileDownload::Environment environment(CurlTransfer::Options options) const
    {
        return FileDownload::Environment{std::make_shared<CurlTransfer>(std::move(options)), clock};
    }

    CurlTransfer::Options trusting() const { return {certificate.certificateFile().toStdString(), true, 10}; }

    void fetch(const QUrl& url, std::optional<std::int64_t> expected, std::stop_token stop = {})
    {
        FileDownload::fetch(network, url, partial, expected, [this](std::int64_t size) { reports.push_back(size); },
                            stop);
    }

    FileDownload::Failure fetchFailure(const QUrl& url, std::optional<std::int64_t> expected)
    {
        try {
            fetch(url, expected);
        } catch (const FileDownload::Failure& failure) {
            return failure;
        }
        ADD_FAILURE() << "the fetch did not fail";
        return FileDownload::Failure::status(-1);
    }

    QTemporaryDir folder;
    LoopbackCertificate certificate;
    RangeFileServer::Tls tls() const
    {
        return {certificate.certificateFile().toStdString(), certificate.keyFile().toStdString()};
    }
    RangeFileServer secure{"127.0.0.1", tls()};
    RangeFileServer plain{"127.0.0.2"};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    FileDownload::Environment network = environment(trusting());
    const std::string content = patterned(300'000);
    const std::int64_t size = static_cast<std::int64_t>(content.size());
    const std::filesystem::path partial = folder.path().toStdString() + "/file.partial";
    std::vector<std::int64_t> reports;
};

TEST_F(FileDownloadTest, FreshDownloadAsksForTheWholeFileUndecodedAndReportsOncePerInterval)
{
    secure.serve("file", content);

    fetch(secure.url("file"), size);

    EXPECT_TRUE(holds(partial, content));
    ASSERT_EQ(secure.requests().size(), 1u);
    EXPECT_EQ(secure.requests()[0].range, std::nullopt);
    EXPECT_EQ(secure.requests()[0].acceptEncoding, "identity");
    // The clock stands still, so every piece after the first falls inside one interval.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_GT(reports[0], 0);
    EXPECT_LE(reports[0], size);
}

TEST_F(FileDownloadTest, ReportsAgainOnceTheIntervalHasPassed)
{
    plain.serve("file", content);
    plain.addFault("file", Fault::stall(100'000));
    std::jthread transfer([&] { EXPECT_THROW(fetch(plain.url("file"), size, transfer.get_stop_token()), Cancelled); });
    ASSERT_TRUE(eventually([&] { return FileDownload::fileSize(partial) == 100'000; }));
    transfer.request_stop();
    transfer.join();
    EXPECT_EQ(reports.size(), 1u);

    // A second transfer on a clock that moves between pieces reports each of them.
    reports.clear();
    struct SteppingClock final : Clock {
        Duration now() const override { return Duration(++ticks * 100ms); }
        void schedule(Duration, detail::WakeupPtr) override {}
        mutable long ticks = 0;
    };
    network.clock = std::make_shared<SteppingClock>();
    fetch(plain.url("file"), size);
    EXPECT_TRUE(holds(partial, content));
    ASSERT_GE(reports.size(), 2u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GT(reports.front(), 100'000);
}

TEST_F(FileDownloadTest, ResumesFromTheBytesAlreadyThere)
{
    secure.serve("file", content);
    writeFile(partial, content.substr(0, 1000));

    fetch(secure.url("file"), size);

    EXPECT_TRUE(holds(partial, content));
    ASSERT_EQ(secure.requests().size(), 1u);
    EXPECT_EQ(secure.requests()[0].range, "bytes=1000-");
    ASSERT_FALSE(reports.empty());
    EXPECT_GT(reports.front(), 1000);
}

TEST_F(FileDownloadTest, DroppedConnectionKeepsTheBytesAndTheNextFetchResumesThere)
{
    secure.serve("file", content);
    secure.addFault("file", Fault::dropAfter(100'000));

    EXPECT_THROW(fetch(secure.url("file"), size), HttpTransfer::Error);
    EXPECT_TRUE(holds(partial, content.substr(0, 100'000)));

    fetch(secure.url("file"), size);
    EXPECT_TRUE(holds(partial, content));
    EXPECT_EQ(secure.requests().back().range, "bytes=100000-");
}

TEST_F(FileDownloadTest, AnswersThatDoNotFitAResumeLeaveThePartialFileAlone)
{
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        std::int64_t expectedDelta;
        std::optional<Kind> failure;
        int status;
        std::string after;
    };
    const std::string head = content.substr(0, 1000);
    const std::vector<Case> cases = {
        {"whole file for a range", Fault::wholeFile(), 0, std::nullopt, 0, content},
        {"range from the wrong byte", Fault::startAt(0), 0, Kind::rangeMismatch, 0, head},
        {"not found", Fault::status(404), 0, Kind::status, 404, head},
        {"range not satisfiable", Fault::status(416), 0, Kind::status, 416, head},
        {"announced total differs", std::nullopt, 1, Kind::tooLong, 0, head},
        {"announced total is shorter", std::nullopt, -1, Kind::tooLong, 0, head},
    };
    secure.serve("file", content);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(partial, head);
        if (c.fault)
            secure.addFault("file", *c.fault);
        if (c.failure) {
            const auto failure = fetchFailure(secure.url("file"), size + c.expectedDelta);
            EXPECT_EQ(failure.kind(), *c.failure);
            EXPECT_EQ(failure.statusCode(), c.status);
        } else {
            fetch(secure.url("file"), size + c.expectedDelta);
        }
        EXPECT_TRUE(holds(partial, c.after));
        EXPECT_EQ(secure.requests().back().range, "bytes=1000-");
    }
}

TEST_F(FileDownloadTest, BytesBeyondTheExpectedSizeAreNeverWritten)
{
    secure.serve("file", content);
    secure.addFault("file", Fault::extraBytes(70'000));

    EXPECT_EQ(fetchFailure(secure.url("file"), size).kind(), Kind::tooLong);

    const std::string written = readAll(partial);
    EXPECT_LE(written.size(), content.size());
    EXPECT_EQ(written, content.substr(0, written.size()));
}

TEST_F(FileDownloadTest, RedirectToAnotherHostKeepsRangeAndEncoding)
{
    plain.serve("file", content);
    secure.addFault("file", Fault::redirect(plain.url("file")));
    writeFile(partial, content.substr(0, 1000));

    fetch(secure.url("file"), size);

    EXPECT_TRUE(holds(partial, content));
    ASSERT_EQ(plain.requests().size(), 1u);
    EXPECT_EQ(plain.requests()[0].range, "bytes=1000-");
    EXPECT_EQ(plain.requests()[0].acceptEncoding, "identity");
}

TEST_F(FileDownloadTest, StalledTransferEndsPromptlyWhenCancelledAndKeepsItsBytes)
{
    secure.serve("file", content);
    secure.addFault("file", Fault::stall(50'000));
    std::stop_source stop;
    bool cancelled = false;
    std::thread transfer([&] {
        try {
            fetch(secure.url("file"), size, stop.get_token());
        } catch (const Cancelled&) {
            cancelled = true;
        }
    });
    ASSERT_TRUE(eventually([&] { return FileDownload::fileSize(partial) == 50'000; }));

    const auto stoppedAt = std::chrono::steady_clock::now();
    stop.request_stop();
    transfer.join();

    EXPECT_TRUE(cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 1s);
    EXPECT_TRUE(holds(partial, content.substr(0, 50'000)));
}

TEST_F(FileDownloadTest, SilenceLongerThanTheRequestTimeoutFailsTheTransfer)
{
    network.requestTimeout = 300ms;
    secure.serve("file", content);
    secure.addFault("file", Fault::stall(50'000));

    EXPECT_THROW(fetch(secure.url("file"), size), HttpTransfer::Error);
    EXPECT_EQ(FileDownload::fileSize(partial), 50'000);
}

TEST_F(FileDownloadTest, SpeaksOnlyCertificateCheckedHttps)
{
    secure.serve("file", content);
    plain.serve("file", content);
    struct Case {
        const char* name;
        CurlTransfer::Options options;
        QUrl url;
        bool redirects;
    };
    const std::vector<Case> cases = {
        {"certificate not trusted", {}, secure.url("file"), false},
        {"plain HTTP", {certificate.certificateFile().toStdString(), false, 10}, plain.url("file"), false},
        {"redirect to plain HTTP", {certificate.certificateFile().toStdString(), false, 10}, secure.url("file"), true},
        {"too many redirects", {certificate.certificateFile().toStdString(), true, 0}, secure.url("file"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.redirects)
            secure.addFault("file", Fault::redirect(plain.url("file")));
        network = environment(c.options);
        EXPECT_THROW(fetch(c.url, size), HttpTransfer::Error);
    }
    EXPECT_TRUE(plain.requests().empty());
}

TEST_F(FileDownloadTest, CancelledBeforeTheStartAsksNothing)
{
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(fetch(secure.url("file"), size, stop.get_token()), Cancelled);
    EXPECT_TRUE(secure.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(partial));
}

TEST_F(FileDownloadTest, ProbeTimesTheArrivalOfTheFirstBytes)
{
    network.clock = std::make_shared<SystemClock>();
    secure.serve("file", content);
    secure.setDelay(50ms);

    const auto time = FileDownload::probe(network, secure.url("file"), 1000, 5s, {});

    ASSERT_TRUE(time.has_value());
    EXPECT_GE(*time, 50ms);
    ASSERT_EQ(secure.requests().size(), 1u);
    EXPECT_EQ(secure.requests()[0].range, "bytes=0-999");
    EXPECT_EQ(secure.requests()[0].acceptEncoding, "identity");
}

TEST_F(FileDownloadTest, ProbeGivesNothingForUnusableAnswersAndWithinItsLimit)
{
    secure.serve("short", content.substr(0, 500));
    secure.addFault("short", Fault::wholeFile());
    secure.serve("stalled", content);
    secure.addFault("stalled", Fault::stall(10));
    struct Case {
        const char* name;
        QUrl url;
    };
    const std::vector<Case> cases = {
        {"body shorter than asked", secure.url("short")},
        {"not found", secure.url("missing")},
        {"stalled past the limit", secure.url("stalled")},
        {"nobody listening", QUrl("http://127.0.0.1:1/file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(FileDownload::probe(network, c.url, 1000, 300ms, {}), std::nullopt);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    }
}

} // namespace
} // namespace murvel::test
