#pragma once

#include "platform/SystemTray.h"

#include <functional>

namespace murvel {

// The tray of the kind Qt puts its icon in: a StatusNotifier host on D-Bus when one is registered at
// start-up, else an XEmbed tray on the X screen (Qt keeps the kind it found first). Follows that tray's
// notifications, so that nothing wakes the process while it stays as it is.
class QtSystemTray final : public SystemTray {
    Q_OBJECT
public:
    explicit QtSystemTray(QObject* parent = nullptr);

    bool isAvailable() const override { return m_isPresent(); }

private:
    template <typename Watch>
    void follow(Watch* watch);

    std::function<bool()> m_isPresent;
};

} // namespace murvel
