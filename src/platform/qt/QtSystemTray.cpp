#include "platform/qt/QtSystemTray.h"

#include "platform/qt/StatusNotifierHostWatch.h"
#include "platform/x11/X11ManagerWatch.h"

#include <QSystemTrayIcon>

namespace murvel {

QtSystemTray::QtSystemTray(QObject* parent) : SystemTray(parent)
{
    // Qt's first look settles the kind for the life of the process; ours follows it.
    QSystemTrayIcon::isSystemTrayAvailable();
    if (StatusNotifierHostWatch::hostRegisteredNow())
        follow(new StatusNotifierHostWatch(this));
    else
        follow(new X11ManagerWatch("_NET_SYSTEM_TRAY_S", this));
}

template <typename Watch>
void QtSystemTray::follow(Watch* watch)
{
    m_isPresent = [watch] { return watch->isPresent(); };
    connect(watch, &Watch::presenceChanged, this, &SystemTray::availabilityChanged);
}

} // namespace murvel
