#include "LoopbackHttpsServer.h"

#include <QProcess>
#include <httplib.h>

namespace murvel::test {

LoopbackCertificate::LoopbackCertificate()
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   keyFile(), QStringLiteral("-out"), certificateFile()});
    m_valid = m_dir.isValid() && openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit
        && openssl.exitCode() == 0;
}

LoopbackHttpsServer::LoopbackHttpsServer(const LoopbackCertificate& certificate, Answer answer)
    : m_server(std::make_unique<httplib::SSLServer>(certificate.certificateFile().toLocal8Bit().constData(),
                                                     certificate.keyFile().toLocal8Bit().constData()))
    , m_answer(std::move(answer))
{
    m_server->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        int index;
        {
            std::lock_guard lock(m_mutex);
            index = int(m_received.size());
            m_received.push_back({request.path, request.body, request.get_header_value("Cookie"), 0});
        }
        response.status = 200;
        response.set_content("{\"status\":1}", "application/json");
        if (m_answer)
            m_answer(index, request, response);
        std::lock_guard lock(m_mutex);
        m_received[index].status = response.status;
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    releaseStalls();
    m_server->stop();
    m_thread.join();
}

QString LoopbackHttpsServer::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

std::vector<LoopbackHttpsServer::Received> LoopbackHttpsServer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void LoopbackHttpsServer::stall()
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] { return m_stallsReleased; });
}

void LoopbackHttpsServer::releaseStalls()
{
    {
        std::lock_guard lock(m_mutex);
        m_stallsReleased = true;
    }
    m_released.notify_all();
}

} // namespace murvel::test
