#pragma once

#include "platform/ApplicationWindows.h"

#include <QObject>

class QWidget;

namespace murvel {

// The application's top-level widgets. There is no Dock: the policy is only remembered (an accessory
// until decided otherwise, as a tray application starts), and activating raises a window. Windows are
// watched with an application-wide event filter: becoming active, and being hidden by the program
// (closing hides a window; a hide the window system makes, as on minimising, is not a close).
class QtApplicationWindows final : public QObject, public ApplicationWindows {
public:
    explicit QtApplicationWindows(QObject* parent = nullptr);

    std::vector<AppWindow> windows() const override;
    ActivationPolicy activationPolicy() const override { return m_policy; }
    void setActivationPolicy(ActivationPolicy policy) override { m_policy = policy; }
    // Raises and activates the active window, else the first shown titled window that is not a panel.
    void activate() override;
    void subscribe(WindowHandler becameKey, WindowHandler willClose) override;

    // Titled: an ordinary window or dialog with a frame. Panel: a tool window.
    static AppWindow describe(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ActivationPolicy m_policy = ActivationPolicy::accessory;
    WindowHandler m_becameKey;
    WindowHandler m_willClose;
};

} // namespace murvel
