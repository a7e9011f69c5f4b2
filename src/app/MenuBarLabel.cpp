#include "app/MenuBarLabel.h"

#include "app/AppModel.h"
#include "platform/ApplicationWindows.h"
#include "ui/Appearance.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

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

QIcon MenuBarLabel::trayImage(Dictation::Phase phase)
{
    const QColor disc = phase == Dictation::Phase::recording ? QColor(229, 51, 42) : QColor(240, 120, 0);
    const QIcon symbol = symbolIcon(imageName(phase), Qt::white);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(QRectF(pixmap.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const int inset = qRound(size * 0.17);
        symbol.paint(&painter, pixmap.rect().adjusted(inset, inset, -inset, -inset));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void MenuBarLabel::showPhase()
{
    const Dictation::Phase phase = m_app.dictation().phase();
    m_icon.setIcon(trayImage(phase));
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
