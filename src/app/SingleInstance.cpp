#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace murvel {

namespace {

constexpr int kTimeoutMs = 2000;
// A launch writes its request as soon as it is connected, and gives up after kTimeoutMs itself.
constexpr auto kConnectionDeadline = std::chrono::milliseconds(kTimeoutMs);
// Launches rarely come more than two at a time; a handful of files stays far below the usual limit of 1,024.
constexpr qsizetype kMaxOpenConnections = 16;
// The one command; any other message is ignored.
const QByteArray kShowRequest = QByteArrayLiteral("show\n");

// Why `folder` cannot hold the socket, or nothing when it is a folder of this user that no one else can enter.
std::optional<QString> privacyProblem(const QString& folder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("cannot be read (%1)").arg(qt_error_string(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("is not a folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user (uid %1)").arg(info.st_uid);
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("is open to other users (mode %1)").arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'));
    return std::nullopt;
}

SingleInstance::Claim failure(const QString& why)
{
    qCritical("Murvel cannot start: %s", qPrintable(why));
    return SingleInstance::Claim::failed;
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptPending);
}

void SingleInstance::acceptPending()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection())
        admit(socket);
    keepListening();
}

void SingleInstance::admit(QLocalSocket* socket)
{
    // The oldest has had the longest to say what it wants: it makes room.
    if (m_open.size() >= kMaxOpenConnections)
        drop(m_open.constFirst());
    m_open.append(socket);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
    QTimer::singleShot(kConnectionDeadline, socket, [this, socket] { drop(socket); });
}

void SingleInstance::answer(QLocalSocket* socket)
{
    if (!socket->canReadLine() && socket->bytesAvailable() < kShowRequest.size())
        return; // the rest is still on its way
    if (socket->read(kShowRequest.size() + 1) == kShowRequest)
        emit showRequested();
    drop(socket);
}

void SingleInstance::drop(QLocalSocket* socket)
{
    if (!m_open.removeOne(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    keepListening();
}

void SingleInstance::keepListening()
{
    // Qt closes the server, and deletes its socket file, when accepting fails (no file left, say).
    if (m_server.isListening() || m_path.isEmpty() || QFileInfo::exists(m_path))
        return;
    if (m_server.listen(m_path))
        qWarning("Murvel listens again at %s", qPrintable(m_path));
}

std::optional<QString> SingleInstance::socketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && !privacyProblem(runtime))
        return runtime;
    const QString own = QDir::tempPath() + QStringLiteral("/murvel-%1").arg(::geteuid());
    // When it exists already, whoever made it must be us: checked below.
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (const auto problem = privacyProblem(own)) {
        failure(own + QLatin1Char(' ') + *problem);
        return std::nullopt;
    }
    return own;
}

SingleInstance::Claim SingleInstance::claim()
{
    const auto folder = socketFolder();
    if (!folder)
        return Claim::failed;
    const QString path = *folder + QStringLiteral("/murvel.socket");

    QLocalSocket running;
    running.connectToServer(path);
    if (running.waitForConnected(kTimeoutMs)) {
        running.write(kShowRequest);
        running.waitForBytesWritten(kTimeoutMs);
        running.waitForDisconnected(kTimeoutMs);
        return Claim::handedOver;
    }
    // No socket, or one nobody listens on any more (left by an instance that is gone): ours to replace.
    if (running.error() != QLocalSocket::ServerNotFoundError && running.error() != QLocalSocket::ConnectionRefusedError)
        return failure(QStringLiteral("the running Murvel at %1 cannot be reached (%2)").arg(path, running.errorString()));
    QLocalServer::removeServer(path);
    if (!m_server.listen(path))
        return failure(QStringLiteral("cannot listen at %1 (%2)").arg(path, m_server.errorString()));
    m_path = path;
    return Claim::claimed;
}

} // namespace murvel
