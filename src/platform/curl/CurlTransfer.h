#pragma once

#include "platform/HttpTransfer.h"

#include <string>

namespace murvel {

// HTTP transfers through libcurl. Certificates are always checked; only HTTPS is spoken unless
// plain HTTP is allowed (loopback servers of tests and benchmarks).
class CurlTransfer final : public HttpTransfer {
public:
    struct Options {
        // Certificate authorities to trust; empty means the system's own.
        std::string caFile;
        bool allowPlainHttp = false;
        long maxRedirects = 10;
    };

    CurlTransfer();
    explicit CurlTransfer(Options options);

    void get(const Request& request, Receiver& receiver, std::stop_token stop) override;

private:
    Options m_options;
};

} // namespace murvel
