#pragma once

#include "common/Clock.h"
#include "platform/HttpTransfer.h"

#include <QUrl>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <system_error>

namespace murvel {

// Moves one remote file into one local file, resuming from the bytes the local file already
// holds. Blocking: runs on the model store's worker thread.
class FileDownload final : private HttpTransfer::Receiver {
public:
    // An answer that does not fit the file. Carries no text for the user: the model store decides
    // what each means.
    class Failure : public std::exception {
    public:
        enum class Kind { status, rangeMismatch, tooLong };

        static Failure status(int code) { return Failure(Kind::status, code); }
        static Failure rangeMismatch() { return Failure(Kind::rangeMismatch, 0); }
        static Failure tooLong() { return Failure(Kind::tooLong, 0); }

        Kind kind() const { return m_kind; }
        // The HTTP status of a `status` failure; 0 when the answer was not HTTP.
        int statusCode() const { return m_code; }
        const char* what() const noexcept override;

    private:
        Failure(Kind kind, int code) : m_kind(kind), m_code(code) {}
        Kind m_kind;
        int m_code;
    };

    // The local file could not be created or written (full disk, no permission). Never a reason
    // to try another source.
    class WriteFailure : public std::system_error {
    public:
        using std::system_error::system_error;
    };

    // What downloads and probes run on.
    struct Environment {
        std::shared_ptr<HttpTransfer> transfer;
        std::shared_ptr<const Clock> clock;
        // Longest silence of a transfer before it fails.
        std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};

        // Certificate-checked HTTPS through the system's transfer layer, on the system clock.
        static Environment system();
    };

    using Report = std::function<void(std::int64_t size)>;

    static constexpr std::chrono::milliseconds minimumReportInterval{100};

    // Fetches `from` into `into`, asking only for the bytes `into` lacks. Returns when the transfer
    // completed; the file then holds whatever the server sent. Throws Cancelled, Failure,
    // WriteFailure, or HttpTransfer::Error. Bytes already written stay in the file on every path.
    static void fetch(const Environment& environment, const QUrl& from, const std::filesystem::path& into,
                      std::optional<std::int64_t> expectedBytes, Report progress, std::stop_token stop);

    // Size of the file at `path`; 0 when it is missing or unreadable.
    static std::int64_t fileSize(const std::filesystem::path& path);

    // Time from the call until the first `bytes` bytes of `url` arrived; nothing when the request
    // failed, the answer was unusable or short, or `limit` passed first.
    static std::optional<Clock::Duration> probe(const Environment& environment, const QUrl& url, std::int64_t bytes,
                                                std::chrono::milliseconds limit, std::stop_token stop);

    // The total length of the file as announced by a 200 or 206 answer.
    static std::optional<std::int64_t> totalLength(const HttpTransfer::Response& response);
    // The first byte of a 206 answer, from its "Content-Range".
    static std::optional<std::int64_t> rangeStart(const HttpTransfer::Response& response);

    ~FileDownload();

private:
    FileDownload(const Environment& environment, std::filesystem::path file, std::int64_t existing,
                 std::optional<std::int64_t> expected, Report report);

    HttpTransfer::Next response(const HttpTransfer::Response& response) override;
    HttpTransfer::Next data(std::span<const char> bytes) override;

    HttpTransfer::Next fail(std::exception_ptr failure);
    void openForAppending(bool emptyFirst);
    void closeFile();

    const Environment& m_environment;
    const std::filesystem::path m_file;
    const std::int64_t m_existing;
    const std::optional<std::int64_t> m_expected;
    const Report m_report;

    int m_handle = -1;
    std::int64_t m_written = 0;
    std::exception_ptr m_failure;
    std::optional<Clock::Duration> m_lastReport;
};

} // namespace murvel
