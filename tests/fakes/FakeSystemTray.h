#pragma once

#include "platform/SystemTray.h"

namespace murvel::test {

// A tray the test puts up and takes away.
class FakeSystemTray final : public SystemTray {
public:
    explicit FakeSystemTray(bool available = true) : m_available(available) {}

    bool isAvailable() const override { return m_available; }
    void setAvailable(bool available)
    {
        if (std::exchange(m_available, available) != available)
            emit availabilityChanged();
    }

private:
    bool m_available;
};

} // namespace murvel::test
