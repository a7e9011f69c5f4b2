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
    // The process of the active window without naming its application (asked at every focus reading): 0 when
    // none is in front, absent when the window system did not answer in time.
    std::optional<qint64> frontmostProcess();
    std::optional<RunningApplication> runningApplication(qint64 processID) override;
    void activate(qint64 processID) override;
    bool isSecureInputEnabled() override;

private:
    struct ActiveWindow {
        std::optional<qint64> processID; // as frontmostProcess answers
        xcb_window_t window = XCB_NONE;
    };
    ActiveWindow activeWindow();
    RunningApplication describe(qint64 processID, xcb_window_t window);

    X11Connection m_x;
    DesktopApplications m_applications;
};

} // namespace murvel
