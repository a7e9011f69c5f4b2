#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murvel {

// One HTTP GET, run to its end on the calling thread: a worker thread, never the GUI thread.
class HttpTransfer {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Request {
        std::string url;
        // Sent as given on the first request and on every redirect; nothing is added to decode.
        Headers headers;
        // The transfer fails when nothing arrives for this long.
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
        // When set, the transfer fails once this much time has passed in all.
        std::optional<std::chrono::milliseconds> timeLimit;
    };

    // The final answer, after redirects.
    struct Response {
        int status = 0;
        Headers headers;
        // The body length the server announced, when it did.
        std::optional<std::int64_t> contentLength;

        // The first header of that name, compared without regard to case.
        std::optional<std::string> header(std::string_view name) const;
    };

    enum class Next { proceed, stop };

    // Told about the answer once, then about every piece of its body; answering `stop` ends the
    // transfer quietly. An exception thrown here ends it too and comes out of `get`.
    class Receiver {
    public:
        virtual Next response(const Response& response) = 0;
        virtual Next data(std::span<const char> bytes) = 0;

    protected:
        ~Receiver() = default;
    };

    // A network or protocol failure of the transfer.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    virtual ~HttpTransfer() = default;

    // Returns once the body has arrived in full or the receiver stopped the transfer. Throws Error
    // when the transfer fails, and Cancelled soon after `stop` is requested, even while stalled.
    virtual void get(const Request& request, Receiver& receiver, std::stop_token stop) = 0;
};

} // namespace murvel
