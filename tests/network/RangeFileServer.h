#pragma once

#include <QUrl>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murvel::test {

// A file server on a loopback address that honours byte ranges and misbehaves on request: each
// fault added for a file is used up by the next request for that file.
class RangeFileServer {
public:
    struct Fault {
        enum class Kind {
            dropAfter,  // announce the whole answer, send `value` bytes of it, close the connection
            wholeFile,  // answer 200 with the whole file, whatever range was asked
            startAt,    // answer 206 with the file from byte `value`, whatever range was asked
            status,     // answer with status `value` and no body
            redirect,   // answer 302 to `target`
            stall,      // send `value` bytes of the answer, then nothing until the server ends
            extraBytes, // answer 200 without a length and send `value` bytes more than the file
        };
        Kind kind;
        std::int64_t value = 0;
        std::string target;

        static Fault dropAfter(std::int64_t bytes) { return {Kind::dropAfter, bytes, {}}; }
        static Fault wholeFile() { return {Kind::wholeFile, 0, {}}; }
        static Fault startAt(std::int64_t byte) { return {Kind::startAt, byte, {}}; }
        static Fault status(int code) { return {Kind::status, code, {}}; }
        static Fault redirect(const QUrl& to) { return {Kind::redirect, 0, to.toString().toStdString()}; }
        static Fault stall(std::int64_t afterBytes) { return {Kind::stall, afterBytes, {}}; }
        static Fault extraBytes(std::int64_t bytes) { return {Kind::extraBytes, bytes, {}}; }
    };

    struct Seen {
        std::string path;
        std::optional<std::string> range;
        std::optional<std::string> acceptEncoding;
    };

    // HTTPS with a certificate and key, plain HTTP without.
    struct Tls {
        std::string certificateFile;
        std::string keyFile;
    };

    explicit RangeFileServer(const std::string& host = "127.0.0.1", std::optional<Tls> tls = std::nullopt);
    ~RangeFileServer();

    // Serves `content` at "/<name>".
    void serve(const std::string& name, std::string content);
    void addFault(const std::string& name, Fault fault);
    // Every answer waits this long before it starts.
    void setDelay(std::chrono::milliseconds delay);

    // "<scheme>://<host>:<port>/"
    QUrl base() const;
    QUrl url(const std::string& name) const;
    std::vector<Seen> requests() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace murvel::test
