#pragma once

#include "platform/KeySender.h"

#include "platform/x11/X11Connection.h"

#include <QString>

namespace murvel {

// The paste keystroke through the XTEST extension: Control+V; Control+Shift+V for terminal emulators,
// which keep Control+V for the program running inside them; Shift+Insert, which pastes the PRIMARY
// selection, for the terminals that bind no key to the clipboard.
class X11KeySender final : public KeySender {
public:
    X11KeySender();

    bool canPostEvents() const override { return m_x.isConnected() && m_hasXTest; }
    PasteKeys pasteKeys(qint64 processID) const override;
    PasteResult postPaste(qint64 processID) override;

    // The paste keystroke of windows of the class.
    static PasteKeys pasteKeysOfClass(const QString& windowClass);

private:
    bool inputFocusBelongsTo(qint64 processID) const;
    // Whether a modifier other than Control is held, on any keyboard.
    bool otherModifiersHeld() const;
    xcb_keycode_t keycodeOf(quint32 keysym) const;
    void sendKey(xcb_keycode_t keycode, bool press) const;

    X11Connection m_x;
    bool m_hasXTest = false;
    bool m_hasXkb = false;
};

} // namespace murvel
