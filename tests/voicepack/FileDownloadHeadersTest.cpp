#include "voicepack/FileDownload.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

HttpTransfer::Response answer(int status, std::optional<std::string> contentRange,
                              std::optional<std::int64_t> contentLength = std::nullopt)
{
    HttpTransfer::Response response;
    response.status = status;
    if (contentRange)
        response.headers.emplace_back("content-range", *contentRange);
    response.contentLength = contentLength;
    return response;
}

TEST(FileDownloadHeaders, TotalLengthAndRangeStartAreReadOnlyFromWellFormedAnswers)
{
    struct Case {
        const char* name;
        HttpTransfer::Response response;
        std::optional<std::int64_t> total;
        std::optional<std::int64_t> start;
    };
    const std::vector<Case> cases = {
        {"resumed answer", answer(206, "bytes 1000-4999/5000"), 5000, 1000},
        {"unknown total", answer(206, "bytes 1000-4999/*"), std::nullopt, 1000},
        {"no Content-Range", answer(206, std::nullopt, 4000), std::nullopt, std::nullopt},
        {"empty start", answer(206, "bytes -4999/5000"), 5000, std::nullopt},
        {"wrong unit prefix", answer(206, "bytes=1000-4999/5000"), 5000, std::nullopt},
        {"start not a number", answer(206, "bytes 1k-4999/5000"), 5000, std::nullopt},
        {"total not a number", answer(206, "bytes 0-4999/5000x"), std::nullopt, 0},
        {"whole file with length", answer(200, std::nullopt, 5000), 5000, std::nullopt},
        {"whole file of no length", answer(200, std::nullopt, 0), 0, std::nullopt},
        {"whole file, length unknown", answer(200, std::nullopt), std::nullopt, std::nullopt},
        {"error status", answer(404, "bytes 0-9/10", 10), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileDownload::totalLength(c.response), c.total);
        EXPECT_EQ(FileDownload::rangeStart(c.response), c.start);
    }
}

} // namespace
} // namespace murvel::test
