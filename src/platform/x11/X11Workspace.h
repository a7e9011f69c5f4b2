#pragma once

#include "platform/Workspace.h"

#include <xcb/xcb.h>

namespace murvel {

// The running applications as an X11 window manager shows them: the active window's client is the
// frontmost application.
class X11Workspace final : public Workspace {
public:
    // Connects to $DISPLAY; without one every query answers "none".
    X11Workspace();
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    qint64 ownProcessID() const override;
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(qint64 processID) override;
    void activate(qint64 processID) override;
    bool isSecureInputEnabled() override;

private:
    xcb_window_t activeWindow();
    qint64 processOfWindow(xcb_window_t window);
    QString windowClass(xcb_window_t window);
    xcb_window_t windowOfProcess(qint64 processID);
    xcb_atom_t atom(const char* name);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
};

} // namespace murvel
