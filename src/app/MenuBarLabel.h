#pragma once

// Qt's headers first: moc cannot read the standard library's concepts when QCoro's come first.
#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include "common/TaskHandle.h"
#include "dictation/Dictation.h"

#include <functional>

namespace murvel {

class AppModel;
class ApplicationWindows;

// The application's item in the system tray: a symbol that changes while recording, a tooltip that
// names the dictation's phase, and the one place that opens the main window when the model asks for
// it. GUI thread only; lives as long as the tray item.
class MenuBarLabel final : public QObject {
    Q_OBJECT

public:
    // `openWindow` shows the main window, or brings it forward when it is open already.
    MenuBarLabel(AppModel& app, ApplicationWindows& windows, std::function<void()> openWindow,
                 QObject* parent = nullptr);

    // The symbol in resources/icons for `phase`.
    static QString imageName(Dictation::Phase phase);
    // What the tray shows for `phase`: that symbol in white on a coloured disc, which reads on light and
    // dark panels alike (trays do not tell the colour of their panel, nor tint what they show).
    static QIcon trayImage(Dictation::Phase phase);
    // The tooltip and accessible text for `phase`.
    static QString statusText(Dictation::Phase phase);

    QSystemTrayIcon& trayIcon() { return m_icon; }

private:
    void showPhase();
    void popUpMenu(QSystemTrayIcon::ActivationReason reason);
    void restartWindowTask();
    void openRequestedWindow();

    AppModel& m_app;
    ApplicationWindows& m_windows;
    std::function<void()> m_openWindow;
    QSystemTrayIcon m_icon;
    TaskHandle m_windowTask;
};

} // namespace murvel
