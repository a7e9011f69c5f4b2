#pragma once

#include <QString>
#include <QTemporaryDir>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace murvel::test {

// A self-signed certificate for 127.0.0.1, made in a folder of its own.
class LoopbackCertificate {
public:
    LoopbackCertificate();
    bool isValid() const { return m_valid; }
    QString certificateFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("key.pem")); }

private:
    QTemporaryDir m_dir;
    bool m_valid;
};

// An HTTPS server on 127.0.0.1 that records every request and answers as the test says.
class LoopbackHttpsServer {
public:
    struct Received {
        std::string path;
        std::string body;
        std::string cookie;
        // 0 until answered.
        int status = 0;
    };
    // Answers request number `index` (from 0); the default answers 200.
    using Answer = std::function<void(int index, const httplib::Request&, httplib::Response&)>;

    LoopbackHttpsServer(const LoopbackCertificate& certificate, Answer answer = {});
    ~LoopbackHttpsServer();

    QString origin() const;
    std::vector<Received> received() const;

    // Holds the current request until releaseStalls() or the server stops.
    void stall();
    void releaseStalls();

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    Answer m_answer;
    int m_port = 0;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_stallsReleased = false;
    std::vector<Received> m_received;
};

} // namespace murvel::test
