#pragma once

#include <QtGlobal>
#include <functional>
#include <vector>

namespace murvel {

// How the application presents itself: a regular application while one of its windows is open, an
// accessory of the system tray otherwise.
enum class ActivationPolicy { regular, accessory };

// One top-level window of this application, as seen at one moment.
struct AppWindow {
    quintptr id = 0; // identifies the window while it exists; never dereferenced
    bool titled = false;
    bool panel = false; // a floating utility window, such as the recording overlay
    bool visible = false;
    bool miniaturized = false;
};

// The application's own windows and its activation policy.
class ApplicationWindows {
public:
    using WindowHandler = std::function<void(const AppWindow&)>;

    virtual ~ApplicationWindows() = default;

    virtual std::vector<AppWindow> windows() const = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // Brings the application to the front.
    virtual void activate() = 0;

    // Calls `becameKey` when one of the windows becomes the active one and `willClose` when one goes
    // away, for the rest of the process's life.
    virtual void subscribe(WindowHandler becameKey, WindowHandler willClose) = 0;
};

} // namespace murvel
