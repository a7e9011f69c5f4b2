#include "LoopbackHttpsServer.h"

#include <httplib.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace murvel::test {

namespace {

// Writes a PEM file with `write`; answers whether every step succeeded.
template <typename Write>
bool writePem(const QString& path, Write write)
{
    BIO* file = BIO_new_file(path.toLocal8Bit().constData(), "w");
    const bool written = file && write(file) == 1;
    BIO_free(file);
    return written;
}

bool makeSelfSigned(const QString& certificatePath, const QString& keyPath)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    bool made = key && certificate;
    if (made) {
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(certificate, name);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, nullptr, nid, value);
            made = made && extension && X509_add_ext(certificate, extension, -1) == 1;
            X509_EXTENSION_free(extension);
        }
        made = made && X509_sign(certificate, key, EVP_sha256()) > 0
            && writePem(certificatePath, [&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); })
            && writePem(keyPath, [&](BIO* bio) {
                   return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
               });
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return made;
}

} // namespace

LoopbackCertificate::LoopbackCertificate()
    : m_valid(m_dir.isValid() && makeSelfSigned(certificateFile(), keyFile()))
{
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
    // stop() is lost on a server not yet running, and the thread would then never end.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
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
