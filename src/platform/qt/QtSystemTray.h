#pragma once

#include "platform/SystemTray.h"

#include <QTimer>

namespace murvel {

// The tray as Qt finds it (a StatusNotifier host on D-Bus, else an XEmbed tray on the X screen). Qt tells
// no change of it, so it is asked again every few seconds.
class QtSystemTray final : public SystemTray {
    Q_OBJECT
public:
    explicit QtSystemTray(QObject* parent = nullptr);

    bool isAvailable() const override { return m_available; }

private:
    void check();

    bool m_available = false;
    QTimer m_timer;
};

} // namespace murvel
