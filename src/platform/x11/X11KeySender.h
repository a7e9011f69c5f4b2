#pragma once

#include "platform/KeySender.h"

#include "platform/x11/X11Connection.h"

#include <QString>

namespace murvel {

// The paste keystroke through the XTEST extension: Control+V, or Control+Shift+V for terminal emulators,
// which keep Control+V for the program running inside them.
class X11KeySender final : public KeySender {
public:
    X11KeySender();

    bool canPostEvents() const override { return m_x.isConnected() && m_hasXTest; }
    bool postPaste(qint64 processID) override;

    // Window classes of the terminal emulators that paste with Control+Shift+V.
    static bool isTerminalClass(const QString& windowClass);

private:
    xcb_keycode_t keycodeOf(quint32 keysym) const;
    void sendKey(xcb_keycode_t keycode, bool press) const;

    X11Connection m_x;
    bool m_hasXTest = false;
};

} // namespace murvel
