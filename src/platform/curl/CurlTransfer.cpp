#include "platform/curl/CurlTransfer.h"

#include "common/Cancelled.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

namespace murvel {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Large reads keep a fast loopback or LAN transfer from being bound by callback overhead.
constexpr long receiveBufferBytes = 512 * 1024;
// A wait in the transfer loop never lasts longer, so time limits are checked often enough.
constexpr milliseconds longestPoll{250};

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// One transfer in flight: collects the headers of the final answer and hands the body on.
class Exchange {
public:
    Exchange(CURL* easy, HttpTransfer::Receiver& receiver) : m_easy(easy), m_receiver(receiver) {}

    static size_t onHeader(char* text, size_t size, size_t count, void* self)
    {
        static_cast<Exchange*>(self)->header(std::string_view(text, size * count));
        return size * count;
    }

    static size_t onData(char* bytes, size_t size, size_t count, void* self)
    {
        return static_cast<Exchange*>(self)->data(std::span<const char>(bytes, size * count)) ? size * count : 0;
    }

    // After a complete transfer without a body the receiver still hears the answer.
    void finish()
    {
        if (!m_responded)
            deliver([&] { return respond(); });
        rethrowReceiverError();
    }

    void rethrowReceiverError() const
    {
        if (m_receiverError)
            std::rethrow_exception(m_receiverError);
    }

    bool stoppedByReceiver() const { return m_stopped; }
    SteadyClock::time_point lastActivity() const { return m_lastActivity; }

private:
    void header(std::string_view line)
    {
        m_lastActivity = SteadyClock::now();
        // Each answer (a redirect, an interim 100, the final one) starts with its status line.
        if (line.starts_with("HTTP/")) {
            m_headers.clear();
            return;
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos)
            m_headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }

    bool data(std::span<const char> bytes)
    {
        m_lastActivity = SteadyClock::now();
        if (!m_responded && !deliver([&] { return respond(); }))
            return false;
        return deliver([&] { return m_receiver.data(bytes); });
    }

    HttpTransfer::Next respond()
    {
        m_responded = true;
        HttpTransfer::Response response;
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        curl_off_t length = -1;
        curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0)
            response.contentLength = length;
        response.headers = std::move(m_headers);
        return m_receiver.response(response);
    }

    // Runs one receiver call; false when the transfer is to end here.
    template <typename Call>
    bool deliver(Call call)
    {
        if (m_stopped)
            return false;
        try {
            if (call() == HttpTransfer::Next::proceed)
                return true;
        } catch (...) {
            m_receiverError = std::current_exception();
        }
        m_stopped = true;
        return false;
    }

    CURL* m_easy;
    HttpTransfer::Receiver& m_receiver;
    HttpTransfer::Headers m_headers;
    bool m_responded = false;
    bool m_stopped = false;
    std::exception_ptr m_receiverError;
    SteadyClock::time_point m_lastActivity = SteadyClock::now();
};

void check(CURLcode code)
{
    if (code != CURLE_OK)
        throw HttpTransfer::Error(curl_easy_strerror(code));
}

} // namespace

CurlTransfer::CurlTransfer() : CurlTransfer(Options{}) {}

CurlTransfer::CurlTransfer(Options options) : m_options(std::move(options))
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void CurlTransfer::get(const Request& request, Receiver& receiver, std::stop_token stop)
{
    throwIfCancelled(stop);
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        throw Error("the transfer could not be set up");

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        if (!longer)
            throw Error("the transfer could not be set up");
        headers.release();
        headers.reset(longer);
    }

    Exchange exchange(easy.get(), receiver);
    char errorText[CURL_ERROR_SIZE] = {};
    const char* protocols = m_options.allowPlainHttp ? "http,https" : "https";
    CURL* e = easy.get();
    check(curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()));
    check(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
    check(curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get()));
    // The caller's Accept-Encoding is sent as it stands and the body is passed on undecoded.
    check(curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L));
    check(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols));
    check(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols));
    check(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    check(curl_easy_setopt(e, CURLOPT_MAXREDIRS, m_options.maxRedirects));
    check(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
    check(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!m_options.caFile.empty())
        check(curl_easy_setopt(e, CURLOPT_CAINFO, m_options.caFile.c_str()));
    check(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(e, CURLOPT_BUFFERSIZE, receiveBufferBytes));
    check(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText));
    check(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Exchange::onHeader));
    check(curl_easy_setopt(e, CURLOPT_HEADERDATA, &exchange));
    check(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Exchange::onData));
    check(curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange));
    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK)
        throw Error("the transfer could not be started");

    const auto started = SteadyClock::now();
    CURLcode outcome = CURLE_OK;
    {
        // A stop wakes the wait below at once, so a stalled transfer ends promptly.
        std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
                throw Error("the transfer failed");
            if (running == 0)
                break;
            throwIfCancelled(stop);
            const auto now = SteadyClock::now();
            auto wait = request.idleTimeout - std::chrono::duration_cast<milliseconds>(now - exchange.lastActivity());
            if (wait <= milliseconds::zero())
                throw Error("no data arrived in time");
            if (request.timeLimit) {
                const auto left = *request.timeLimit - std::chrono::duration_cast<milliseconds>(now - started);
                if (left <= milliseconds::zero())
                    throw Error("the time limit passed");
                wait = std::min(wait, left);
            }
            wait = std::clamp(wait, milliseconds(1), longestPoll);
            curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE)
                outcome = message->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), e);

    exchange.rethrowReceiverError();
    if (exchange.stoppedByReceiver())
        return;
    if (outcome != CURLE_OK) {
        throwIfCancelled(stop);
        throw Error(errorText[0] != '\0' ? errorText : curl_easy_strerror(outcome));
    }
    exchange.finish();
}

} // namespace murvel
