#include "app/TrayIcon.h"

#include <QCoreApplication>

namespace murvel {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent)
{
    m_menu.addAction(QCoreApplication::translate("TrayMenu", "Open Murvel"), this, &TrayIcon::openRequested);
    m_menu.addSeparator();
    m_menu.addAction(QCoreApplication::translate("TrayMenu", "Quit Murvel"), this, &TrayIcon::quitRequested);
    m_icon.setIcon(QIcon(QStringLiteral(":/icons/murvel.svg")));
    m_icon.setToolTip(QStringLiteral("Murvel"));
    m_icon.setContextMenu(&m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit openRequested();
    });
    m_icon.show();
}

} // namespace murvel
