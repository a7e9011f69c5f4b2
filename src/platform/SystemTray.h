#pragma once

#include <QObject>

namespace murvel {

// Whether the desktop shows a system tray now. Desktops without one (GNOME without an extension) leave
// the tray item unreachable, and the tray can come and go while the application runs (a panel restarts).
class SystemTray : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isAvailable() const = 0;

signals:
    void availabilityChanged();
};

} // namespace murvel
