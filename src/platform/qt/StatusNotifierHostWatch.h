#pragma once

#include <QDBusServiceWatcher>
#include <QObject>

namespace murvel {

// Whether a StatusNotifier host (the D-Bus system tray of KDE, Xfce and others) is registered with the
// session's org.kde.StatusNotifierWatcher. Follows the watcher's arrival and departure and its host
// signals, so that a host that starts or goes away is noticed without asking again.
class StatusNotifierHostWatch final : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierHostWatch(QObject* parent = nullptr);

    bool isPresent() const { return m_present; }
    // Asks the watcher now, waiting briefly for its answer.
    static bool hostRegisteredNow();

signals:
    void presenceChanged();

private slots:
    // Asks the watcher again; the answer comes later.
    void ask();

private:
    void setPresent(bool present);

    QDBusServiceWatcher m_service;
    bool m_present = false;
};

} // namespace murvel
