#include "voicepack/FileDownload.h"

#include "common/Cancelled.h"
#include "common/PrivateFile.h"
#include "common/SystemClock.h"
#include "platform/curl/CurlTransfer.h"
#include "voicepack/DurableFile.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace murvel {

namespace {

std::optional<std::int64_t> decimal(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string urlText(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

// Counts the first bytes of an answer and notes when the last of them arrived.
class ProbeReceiver final : public HttpTransfer::Receiver {
public:
    ProbeReceiver(const Clock& clock, std::int64_t wanted) : m_clock(clock), m_wanted(wanted) {}

    HttpTransfer::Next response(const HttpTransfer::Response& response) override
    {
        const bool usable = response.status == 200 || response.status == 206;
        return usable ? HttpTransfer::Next::proceed : HttpTransfer::Next::stop;
    }

    HttpTransfer::Next data(std::span<const char> bytes) override
    {
        m_received += static_cast<std::int64_t>(bytes.size());
        if (m_received < m_wanted)
            return HttpTransfer::Next::proceed;
        m_arrivedAt = m_clock.now();
        return HttpTransfer::Next::stop;
    }

    std::optional<Clock::Duration> arrivedAt() const { return m_arrivedAt; }

private:
    const Clock& m_clock;
    const std::int64_t m_wanted;
    std::int64_t m_received = 0;
    std::optional<Clock::Duration> m_arrivedAt;
};

} // namespace

const char* FileDownload::Failure::what() const noexcept
{
    switch (m_kind) {
    case Kind::status:
        return "the server answered with an unexpected status";
    case Kind::rangeMismatch:
        return "the server sent a different part of the file";
    case Kind::tooLong:
        return "the server's file is longer than expected";
    }
    return "download failure";
}

FileDownload::Environment FileDownload::Environment::system()
{
    static const auto transfer = std::make_shared<CurlTransfer>();
    static const auto clock = std::make_shared<SystemClock>();
    return Environment{transfer, clock};
}

FileDownload::FileDownload(const Environment& environment, std::filesystem::path file, std::int64_t existing,
                           std::optional<std::int64_t> expected, Report report)
    : m_environment(environment)
    , m_file(std::move(file))
    , m_existing(existing)
    , m_expected(expected)
    , m_report(std::move(report))
{
}

FileDownload::~FileDownload() { closeFile(); }

void FileDownload::fetch(const Environment& environment, const QUrl& from, const std::filesystem::path& into,
                         std::optional<std::int64_t> expectedBytes, Report progress, std::stop_token stop)
{
    throwIfCancelled(stop);
    const std::int64_t existing = fileSize(into);
    FileDownload download(environment, into, existing, expectedBytes, std::move(progress));

    HttpTransfer::Request request{urlText(from), {{"Accept-Encoding", "identity"}}, environment.requestTimeout, {}};
    if (existing > 0)
        request.headers.emplace_back("Range", "bytes=" + std::to_string(existing) + "-");

    try {
        environment.transfer->get(request, download, stop);
    } catch (...) {
        // A failure noticed in the answer explains the end of the transfer better than its error.
        if (download.m_failure)
            std::rethrow_exception(download.m_failure);
        throw;
    }
    download.closeFile();
    if (download.m_failure)
        std::rethrow_exception(download.m_failure);
    // A transfer that completed while the caller was cancelling still counts as cancelled.
    throwIfCancelled(stop);
}

std::int64_t FileDownload::fileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

std::optional<Clock::Duration> FileDownload::probe(const Environment& environment, const QUrl& url,
                                                   std::int64_t bytes, std::chrono::milliseconds limit,
                                                   std::stop_token stop)
{
    const Clock& clock = *environment.clock;
    const auto start = clock.now();
    ProbeReceiver receiver(clock, bytes);
    const HttpTransfer::Request request{
        urlText(url),
        {{"Accept-Encoding", "identity"}, {"Range", "bytes=0-" + std::to_string(bytes - 1)}},
        environment.requestTimeout,
        limit,
    };
    try {
        environment.transfer->get(request, receiver, stop);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!receiver.arrivedAt())
        return std::nullopt;
    return *receiver.arrivedAt() - start;
}

std::optional<std::int64_t> FileDownload::totalLength(const HttpTransfer::Response& response)
{
    if (response.status == 206) {
        const auto range = response.header("Content-Range");
        if (!range)
            return std::nullopt;
        const auto slash = range->rfind('/');
        if (slash == std::string::npos)
            return std::nullopt;
        return decimal(std::string_view(*range).substr(slash + 1));
    }
    if (response.status == 200 && response.contentLength && *response.contentLength >= 0)
        return response.contentLength;
    return std::nullopt;
}

std::optional<std::int64_t> FileDownload::rangeStart(const HttpTransfer::Response& response)
{
    const auto range = response.header("Content-Range");
    constexpr std::string_view prefix = "bytes ";
    if (!range || !range->starts_with(prefix))
        return std::nullopt;
    const auto dash = range->find('-', prefix.size());
    if (dash == std::string::npos)
        return std::nullopt;
    return decimal(std::string_view(*range).substr(prefix.size(), dash - prefix.size()));
}

HttpTransfer::Next FileDownload::response(const HttpTransfer::Response& response)
{
    if (m_expected) {
        const auto total = totalLength(response);
        if (total && *total != *m_expected)
            return fail(std::make_exception_ptr(Failure::tooLong()));
    }
    std::int64_t start = 0;
    if (response.status == 206) {
        const auto rangeFrom = rangeStart(response);
        if (!rangeFrom || *rangeFrom != m_existing)
            return fail(std::make_exception_ptr(Failure::rangeMismatch()));
        start = *rangeFrom;
    } else if (response.status != 200) {
        return fail(std::make_exception_ptr(Failure::status(response.status)));
    }
    try {
        // A 200 carries the whole file, whatever was asked: earlier bytes are discarded.
        openForAppending(response.status == 200);
    } catch (const WriteFailure&) {
        return fail(std::current_exception());
    }
    m_written = start;
    return HttpTransfer::Next::proceed;
}

HttpTransfer::Next FileDownload::data(std::span<const char> bytes)
{
    if (m_handle < 0 || m_failure)
        return HttpTransfer::Next::stop;
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (m_expected && m_written + length > *m_expected)
        return fail(std::make_exception_ptr(Failure::tooLong()));
    try {
        DurableFile::writeAll(m_handle, bytes);
    } catch (const std::system_error& error) {
        return fail(std::make_exception_ptr(WriteFailure(error.code(), "writing " + m_file.string())));
    }
    m_written += length;
    const auto now = m_environment.clock->now();
    if (!m_lastReport || now - *m_lastReport >= minimumReportInterval) {
        m_lastReport = now;
        m_report(m_written);
    }
    return HttpTransfer::Next::proceed;
}

HttpTransfer::Next FileDownload::fail(std::exception_ptr failure)
{
    if (!m_failure)
        m_failure = std::move(failure);
    return HttpTransfer::Next::stop;
}

void FileDownload::openForAppending(bool emptyFirst)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (emptyFirst ? O_TRUNC : 0);
    m_handle = ::open(m_file.c_str(), flags, PrivateFile::fileMode);
    if (m_handle < 0)
        throw WriteFailure(errno, std::generic_category(), "opening " + m_file.string());
    if (::lseek(m_handle, 0, SEEK_END) < 0) {
        const int error = errno;
        closeFile();
        throw WriteFailure(error, std::generic_category(), "seeking in " + m_file.string());
    }
}

void FileDownload::closeFile()
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
}

} // namespace murvel
