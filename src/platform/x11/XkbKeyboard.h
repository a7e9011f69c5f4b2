#pragma once

#include <QString>
#include <QtGlobal>
#include <map>
#include <memory>
#include <optional>
#include <set>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;

namespace murvel {

// One reading of the X keyboard layout: which X key codes are the left/right modifier keys (by XKB key
// name, so a Right Alt that acts as AltGr is still Right Alt), which modifier bits they set, and the
// translation of virtual key codes (physical key positions) to X key codes. Immutable once built.
class XkbKeyboard {
public:
    // Nothing when the server's keymap cannot be read.
    static std::shared_ptr<const XkbKeyboard> load(xcb_connection_t* connection, qint32 deviceId);
    ~XkbKeyboard();

    // The left/right modifier bit of an X key code, 0 for other keys.
    quint64 sideBit(quint32 keycode) const;
    // Whether pressing the key changes some modifier (Shift, Caps Lock, AltGr, ...).
    bool isModifierKey(quint32 keycode) const { return m_sideBits.contains(keycode) || m_modifierKeycodes.contains(keycode); }
    // Every X key code of a left/right modifier key, with its bit.
    const std::map<quint32, quint64>& modifierKeys() const { return m_sideBits; }

    std::optional<quint32> keycodeForVirtualKey(quint32 virtualKey) const;
    std::optional<quint32> virtualKeyForKeycode(quint32 keycode) const;
    std::optional<QString> character(quint32 virtualKey) const;

    // The X modifier mask of a Carbon modifier mask. A modifier whose keys are held (`heldSideBits`)
    // stands for the bits those keys set, so an AltGr Right Alt gives Mod5 where Left Alt gives Mod1;
    // otherwise for the bits of its left key.
    quint16 modifierMask(quint32 carbonModifiers, quint64 heldSideBits) const;
    // A key code that the layout leaves without any symbol, so that no application gives it a meaning.
    std::optional<quint32> spareKeycode() const { return m_spareKeycode; }
    // The masks that never matter for hot keys: Caps Lock and Num Lock.
    quint16 lockMask() const { return m_lockMask; }
    quint16 numLockMask() const { return m_numLockMask; }

private:
    XkbKeyboard(xkb_context* context, xkb_keymap* keymap);
    quint16 realModsOf(quint32 keycode) const;
    quint16 maskOfKeys(quint64 sideBits, quint64 heldSideBits, quint16 fallback) const;

    xkb_context* m_context;
    xkb_keymap* m_keymap;
    std::map<quint32, quint64> m_sideBits;
    std::set<quint32> m_modifierKeycodes;
    quint16 m_lockMask = 0;
    quint16 m_numLockMask = 0;
    std::optional<quint32> m_spareKeycode;
};

} // namespace murvel
