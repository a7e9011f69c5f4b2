#pragma once

#include <QList>
#include <QLocalServer>
#include <QObject>
#include <optional>

class QLocalSocket;

namespace murvel {

// One Murvel per user session: a later launch asks the running one to show its window, then exits.
// The socket lives in $XDG_RUNTIME_DIR, or else in a folder of ours in the temporary folder, created 0700;
// either must belong to this user and be closed to others, so no one else can stand in for the instance.
// Connections are few and short: each gets a deadline and only a handful stay open at once, so that
// idle peers can neither use up the process's files nor take the socket away from later launches.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        claimed,    // this process is now the only instance
        handedOver, // a running instance was asked to show its window
        failed,     // neither; the reason is on the terminal
    };

    explicit SingleInstance(QObject* parent = nullptr);

    Claim claim();

signals:
    void showRequested();

private:
    // The folder of the socket, created when it is ours to create; nothing when no private folder is at hand.
    static std::optional<QString> socketFolder();
    void acceptPending();
    void admit(QLocalSocket* socket);
    void answer(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    // Listens again when the server stopped and the socket's name is free.
    void keepListening();

    QLocalServer m_server;
    QString m_path;
    QList<QLocalSocket*> m_open; // oldest first
};

} // namespace murvel
