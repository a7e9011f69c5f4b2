#pragma once

#include <QLocalServer>
#include <QObject>
#include <optional>

class QLocalSocket;

namespace murvel {

// One Murvel per user session: a later launch asks the running one to show its window, then exits.
// The socket lives in $XDG_RUNTIME_DIR, or else in a folder of ours in the temporary folder, created 0700;
// either must belong to this user and be closed to others, so no one else can stand in for the instance.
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
    void answer(QLocalSocket* socket);

    QLocalServer m_server;
};

} // namespace murvel
