#pragma once

#include "platform/ApplicationWindows.h"

#include <QObject>
#include <chrono>
#include <optional>

namespace murvel {

class Clock;

// Keeps the application a system-tray accessory, except while one of its ordinary titled windows is
// open: then it is a regular application, brought to the front. One instance for the life of the process.
class DockPresence final : public QObject {
public:
    static constexpr std::chrono::seconds firstUpdateDelay{1};

    DockPresence(ApplicationWindows& windows, Clock& clock, QObject* parent = nullptr);

    // Follows the windows from now on; the first decision comes a second later.
    void start();

    // Sets the activation policy from the open windows, not counting `closing`.
    void update(std::optional<quintptr> closing = std::nullopt);

    // Titled and not a panel.
    static bool isRegularWindow(const AppWindow& window);

private:
    void windowDidBecomeKey(const AppWindow& window);
    void windowWillClose(const AppWindow& window);

    ApplicationWindows& m_windows;
    Clock& m_clock;
};

} // namespace murvel
