#include "RangeFileServer.h"

#include "LoopbackHttpsServer.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

namespace murvel::test {

struct RangeFileServer::State {
    std::unique_ptr<httplib::Server> server;
    std::string scheme;
    std::string host;
    int port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable ending;
    bool stopping = false;
    std::map<std::string, std::string> files;
    std::map<std::string, std::deque<Fault>> faults;
    std::vector<Seen> seen;
    std::chrono::milliseconds delay{0};

    void handle(const httplib::Request& request, httplib::Response& response);
    void sendPart(httplib::Response& response, std::string body, std::int64_t sendOnly, bool stallAfter);
};

namespace {

std::optional<std::string> headerOf(const httplib::Request& request, const char* name)
{
    if (!request.has_header(name))
        return std::nullopt;
    return request.get_header_value(name);
}

struct ByteRange {
    std::int64_t first;
    std::optional<std::int64_t> last;
};

// A "bytes=N-" or "bytes=N-M" request.
std::optional<ByteRange> requestedRange(const std::optional<std::string>& header)
{
    static const std::regex pattern(R"(bytes=(\d+)-(\d*))");
    std::smatch match;
    if (!header || !std::regex_match(*header, match, pattern))
        return std::nullopt;
    ByteRange range{std::stoll(match[1]), std::nullopt};
    if (match[2].length() > 0)
        range.last = std::stoll(match[2]);
    return range;
}

} // namespace

void RangeFileServer::State::handle(const httplib::Request& request, httplib::Response& response)
{
    // Ranges are answered here, faults included; the library must not cut the answer again.
    const_cast<httplib::Request&>(request).ranges.clear();
    const std::string name = request.path.substr(1);
    const auto range = headerOf(request, "Range");
    std::optional<Fault> fault;
    std::string file;
    bool known = false;
    std::chrono::milliseconds wait{};
    {
        std::lock_guard lock(mutex);
        seen.push_back(Seen{request.path, range, headerOf(request, "Accept-Encoding")});
        if (auto queued = faults.find(name); queued != faults.end() && !queued->second.empty()) {
            fault = queued->second.front();
            queued->second.pop_front();
        }
        if (auto found = files.find(name); found != files.end()) {
            file = found->second;
            known = true;
        }
        wait = delay;
    }
    if (wait.count() > 0)
        std::this_thread::sleep_for(wait);

    using Kind = Fault::Kind;
    if (fault && fault->kind == Kind::status) {
        response.status = static_cast<int>(fault->value);
        return;
    }
    if (fault && fault->kind == Kind::redirect) {
        response.set_redirect(fault->target);
        return;
    }
    if (!known) {
        response.status = 404;
        return;
    }
    if (fault && fault->kind == Kind::extraBytes) {
        const std::string body = file + std::string(static_cast<size_t>(fault->value), 'x');
        response.set_chunked_content_provider("application/octet-stream",
                                              [body](size_t, httplib::DataSink& sink) {
                                                  sink.write(body.data(), body.size());
                                                  sink.done();
                                                  return true;
                                              });
        return;
    }

    const auto size = static_cast<std::int64_t>(file.size());
    std::optional<ByteRange> asked;
    if (fault && fault->kind == Kind::startAt)
        asked = ByteRange{fault->value, std::nullopt};
    else if (!(fault && fault->kind == Kind::wholeFile))
        asked = requestedRange(range);
    if (asked && asked->first >= size) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    const std::int64_t start = asked ? asked->first : 0;
    const std::int64_t end = asked && asked->last ? std::min(size - 1, *asked->last) : size - 1;
    if (asked) {
        response.status = 206;
        response.set_header("Content-Range",
                            "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(size));
    }
    std::string body = file.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1));
    const bool drops = fault && fault->kind == Kind::dropAfter;
    const bool stalls = fault && fault->kind == Kind::stall;
    sendPart(response, std::move(body), drops || stalls ? fault->value : -1, stalls);
}

void RangeFileServer::State::sendPart(httplib::Response& response, std::string body, std::int64_t sendOnly,
                                     bool stallAfter)
{
    const size_t length = body.size();
    response.set_content_provider(
        length, "application/octet-stream",
        [this, body = std::move(body), sendOnly, stallAfter](size_t offset, size_t, httplib::DataSink& sink) {
            const size_t limit = sendOnly < 0 ? body.size() : static_cast<size_t>(sendOnly);
            if (offset < limit) {
                const size_t piece = std::min<size_t>(limit - offset, 64 * 1024);
                return sink.write(body.data() + offset, piece);
            }
            if (stallAfter) {
                std::unique_lock lock(mutex);
                ending.wait(lock, [this] { return stopping; });
            }
            return false;
        });
}

RangeFileServer::RangeFileServer(const std::string& host, std::optional<Tls> tls)
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    if (tls) {
        state.server = std::make_unique<httplib::SSLServer>(tls->certificateFile.c_str(), tls->keyFile.c_str());
        state.scheme = "https";
    } else {
        state.server = std::make_unique<httplib::Server>();
        state.scheme = "http";
    }
    state.host = host;
    state.server->Get(R"(/.*)", [&state](const httplib::Request& request, httplib::Response& response) {
        state.handle(request, response);
    });
    state.port = state.server->bind_to_any_port(host);
    if (state.port <= 0)
        throw std::runtime_error("the loopback server could not bind " + host);
    state.thread = std::thread([&state] { state.server->listen_after_bind(); });
    while (!state.server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RangeFileServer::~RangeFileServer()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->ending.notify_all();
    m_state->server->stop();
    m_state->thread.join();
}

void RangeFileServer::serve(const std::string& name, std::string content)
{
    std::lock_guard lock(m_state->mutex);
    m_state->files[name] = std::move(content);
}

void RangeFileServer::addFault(const std::string& name, Fault fault)
{
    std::lock_guard lock(m_state->mutex);
    m_state->faults[name].push_back(std::move(fault));
}

void RangeFileServer::setDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_state->mutex);
    m_state->delay = delay;
}

QUrl RangeFileServer::base() const
{
    return QUrl(QString::fromStdString(m_state->scheme + "://" + m_state->host + ":" + std::to_string(m_state->port) + "/"));
}

QUrl RangeFileServer::url(const std::string& name) const { return QUrl(base().toString() + QString::fromStdString(name)); }

std::vector<RangeFileServer::Seen> RangeFileServer::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->seen;
}

} // namespace murvel::test
