#pragma once

#include "platform/Workspace.h"

#include "platform/x11/X11Connection.h"

namespace murvel {

// The running applications as an X11 window manager shows them: the active window's client is the
// frontmost application.
class X11Workspace final : public Workspace {
public:
    qint64 ownProcessID() const override;
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(qint64 processID) override;
    void activate(qint64 processID) override;
    bool isSecureInputEnabled() override;

private:
    X11Connection m_x;
};

} // namespace murvel
