#pragma once

#include <QMenu>
#include <QSystemTrayIcon>

namespace murvel {

// The application's entry in the system tray.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

signals:
    void openRequested();
    void quitRequested();

private:
    QMenu m_menu;
    QSystemTrayIcon m_icon;
};

} // namespace murvel
