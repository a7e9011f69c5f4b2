#pragma once

#include <QLocalServer>
#include <QObject>

namespace murvel {

// One Murvel per user session: a later launch asks the running one to show its window, then exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);

    // True when this process is now the only instance; false after handing over to a running one.
    bool claim();

signals:
    void showRequested();

private:
    static QString socketPath();
    bool askRunningInstance() const;

    QLocalServer m_server;
};

} // namespace murvel
