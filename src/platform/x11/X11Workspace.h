#pragma once

#include "platform/Workspace.h"

#include "platform/qt/DesktopApplications.h"
#include "platform/x11/X11Connection.h"

namespace murvel {

// The running applications as an X11 window manager shows them: the active window's client is the
// frontmost application. Applications are named as the desktop's menus name them, in the interface
// language; an application without a launcher by its window class.
class X11Workspace final : public Workspace {
public:
    X11Workspace();

    qint64 ownProcessID() const override;
    FrontmostReading readFrontmost() override;
    std::optional<RunningApplication> runningApplication(qint64 processID) override;
    void activate(qint64 processID) override;
    bool isSecureInputEnabled() override;

private:
    RunningApplication describe(qint64 processID, xcb_window_t window);

    X11Connection m_x;
    DesktopApplications m_applications;
};

} // namespace murvel
