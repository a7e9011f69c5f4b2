#include "app/MenuBarLabel.h"

#include "app/AppModel.h"
#include "platform/ApplicationWindows.h"
#include "ui/Appearance.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>

namespace murvel {

MenuBarLabel::MenuBarLabel(AppModel& app, ApplicationWindows& windows, std::function<void()> openWindow,
                           QObject* parent)
    : QObject(parent), m_app(app), m_windows(windows), m_openWindow(std::move(openWindow))
{
    connect(&m_app.dictation(), &Dictation::phaseChanged, this, &MenuBarLabel::showPhase);
    connect(&m_app, &AppModel::windowRequestsChanged, this, &MenuBarLabel::restartWindowTask);
    connect(&m_icon, &QSystemTrayIcon::activated, this, &MenuBarLabel::popUpMenu);
    showPhase();
    m_icon.show();
    restartWindowTask();
}

QString MenuBarLabel::imageName(Dictation::Phase phase)
{
    return phase == Dictation::Phase::recording ? QStringLiteral("menubar-recording") : QStringLiteral("menubar");
}

QString MenuBarLabel::statusText(Dictation::Phase phase)
{
    switch (phase) {
    case Dictation::Phase::idle:
        return tr("Murvel");
    case Dictation::Phase::recording:
        return tr("Murvel, recording");
    case Dictation::Phase::finishing:
        return tr("Murvel, transcribing");
    case Dictation::Phase::cancelling:
        return tr("Murvel, cancelling");
    case Dictation::Phase::inserting:
        return tr("Murvel, inserting");
    }
    return tr("Murvel");
}

void MenuBarLabel::showPhase()
{
    const Dictation::Phase phase = m_app.dictation().phase();
    // Trays do not tint the symbol as a menu bar would; it takes the text colour of the desktop's theme.
    QIcon icon = symbolIcon(imageName(phase), QGuiApplication::palette().color(QPalette::WindowText));
    icon.setIsMask(true);
    m_icon.setIcon(icon);
    m_icon.setToolTip(statusText(phase));
}

// A click on the item opens its menu, as a menu-bar item does; trays only do so for the context click.
void MenuBarLabel::popUpMenu(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger && m_icon.contextMenu())
        m_icon.contextMenu()->popup(QCursor::pos());
}

// Requests made before the task runs are answered by one opening.
void MenuBarLabel::restartWindowTask()
{
    m_windowTask.cancel();
    m_windowTask = TaskHandle::start(this, [this](std::stop_token) -> QCoro::Task<> {
        openRequestedWindow();
        co_return;
    });
}

void MenuBarLabel::openRequestedWindow()
{
    if (!m_app.takePendingWindowRequest())
        return;
    m_openWindow();
    m_windows.setActivationPolicy(ActivationPolicy::regular);
    m_windows.activate();
}

} // namespace murvel
