#include "platform/x11/X11KeySender.h"

#include <QStringList>
#include <xcb/xtest.h>
// The XKB protocol header names a field "explicit", a C++ keyword.
#define explicit xcb_explicit
#include <xcb/xkb.h>
#undef explicit

namespace murvel {

namespace {
constexpr quint32 kKeysymV = 0x0076;
constexpr quint32 kKeysymInsert = 0xff63;
constexpr quint32 kKeysymControlL = 0xffe3;
constexpr quint32 kKeysymShiftL = 0xffe1;

const QString kControlV = QStringLiteral("Ctrl+V");
const QString kControlShiftV = QStringLiteral("Ctrl+Shift+V");
const QString kShiftInsert = QStringLiteral("Shift+Insert");

// Holds every other client's requests back while it lives, so that nothing they do comes between the
// checks before a keystroke and the keystroke itself.
class ServerGrab {
public:
    explicit ServerGrab(xcb_connection_t* connection) : m_connection(connection) { xcb_grab_server(m_connection); }
    ~ServerGrab()
    {
        xcb_ungrab_server(m_connection);
        xcb_flush(m_connection);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    xcb_connection_t* m_connection;
};
} // namespace

X11KeySender::X11KeySender()
{
    if (!m_x.isConnected())
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_x.get(), &xcb_test_id);
    m_hasXTest = extension && extension->present;
    const XcbReply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(m_x.get(), xcb_xkb_use_extension(m_x.get(), 1, 0), nullptr));
    m_hasXkb = xkb && xkb->supported;
}

PasteKeys X11KeySender::pasteKeysOfClass(const QString& windowClass)
{
    // Out of the box these bind no key to the clipboard; Shift+Insert pastes PRIMARY.
    static const QStringList primaryTerminals{"XTerm", "UXTerm", "URxvt"};
    // Terminal emulators whose clipboard paste is Control+Shift+V.
    static const QStringList clipboardTerminals{
        "Gnome-terminal", "gnome-terminal-server", "konsole", "Xfce4-terminal", "Alacritty", "kitty", "Terminator",
        "Tilix", "Lxterminal", "Mate-terminal", "qterminal", "Terminology", "foot", "org.wezfurlong.wezterm",
        "st-256color", "Sakura", "Guake", "Terminal"};
    if (primaryTerminals.contains(windowClass, Qt::CaseInsensitive))
        return {PasteKeys::Source::primarySelection, kShiftInsert};
    if (clipboardTerminals.contains(windowClass, Qt::CaseInsensitive))
        return {PasteKeys::Source::clipboard, kControlShiftV};
    return {PasteKeys::Source::clipboard, kControlV};
}

PasteKeys X11KeySender::pasteKeys(qint64 processID) const
{
    if (!m_x.isConnected())
        return {};
    xcb_window_t window = m_x.activeWindow().value_or(XCB_NONE);
    if (window == XCB_NONE || m_x.processOfWindow(window).value_or(0) != processID)
        window = m_x.windowOfProcess(processID);
    return window == XCB_NONE ? PasteKeys{} : pasteKeysOfClass(m_x.windowClass(window));
}

xcb_keycode_t X11KeySender::keycodeOf(quint32 keysym) const
{
    const xcb_setup_t* setup = xcb_get_setup(m_x.get());
    const uint8_t count = setup->max_keycode - setup->min_keycode + 1;
    const auto mapping = replyWithin<xcb_get_keyboard_mapping_reply_t>(
        m_x.get(), xcb_get_keyboard_mapping(m_x.get(), setup->min_keycode, count), X11Connection::replyLimit);
    if (!mapping || mapping->keysyms_per_keycode == 0)
        return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int columns = mapping->keysyms_per_keycode;
    const int keys = xcb_get_keyboard_mapping_keysyms_length(mapping.get()) / columns;
    // Column by column, so that a key giving the symbol without modifiers wins.
    for (int column = 0; column < columns; ++column) {
        for (int key = 0; key < keys; ++key) {
            if (symbols[key * columns + column] == keysym)
                return xcb_keycode_t(setup->min_keycode + key);
        }
    }
    return 0;
}

void X11KeySender::sendKey(xcb_keycode_t keycode, bool press) const
{
    xcb_test_fake_input(m_x.get(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

bool X11KeySender::inputFocusBelongsTo(qint64 processID) const
{
    const auto focus = replyWithin<xcb_get_input_focus_reply_t>(m_x.get(), xcb_get_input_focus(m_x.get()), X11Connection::replyLimit);
    if (!focus)
        return false;
    // With the focus following the pointer (or on the root) the active window decides.
    if (focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == m_x.root())
        return true;
    return m_x.processOfWindow(focus->focus).value_or(0) == processID;
}

bool X11KeySender::otherModifiersHeld() const
{
    if (!m_hasXkb)
        return false;
    const auto state = replyWithin<xcb_xkb_get_state_reply_t>(
        m_x.get(), xcb_xkb_get_state(m_x.get(), XCB_XKB_ID_USE_CORE_KBD), X11Connection::replyLimit);
    // Control is part of the keystroke and a held Caps Lock key changes no shortcut.
    return state && (state->baseMods & ~(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK)) != 0;
}

PasteResult X11KeySender::postPaste(qint64 processID)
{
    if (!canPostEvents())
        return PasteResult::notSent;
    // Another client's key press or grab between these checks and the keystroke would turn Control+V into
    // Control+Alt+V, or hand it to the grabbing window, while we report it sent.
    const ServerGrab exclusive(m_x.get());
    // Keys go to whoever has the keyboard focus: make sure that is still the destination.
    const xcb_window_t window = m_x.activeWindow().value_or(XCB_NONE);
    if (window == XCB_NONE || m_x.processOfWindow(window).value_or(0) != processID || !inputFocusBelongsTo(processID))
        return PasteResult::notSent;
    if (m_x.keyboardGrabbedByOther())
        return PasteResult::keyboardGrabbed;
    if (otherModifiersHeld())
        return PasteResult::keysHeld;
    const QString keys = pasteKeysOfClass(m_x.windowClass(window)).name;
    const xcb_keycode_t control = keys == kShiftInsert ? 0 : keycodeOf(kKeysymControlL);
    const xcb_keycode_t shift = keys == kControlV ? 0 : keycodeOf(kKeysymShiftL);
    const xcb_keycode_t key = keycodeOf(keys == kShiftInsert ? kKeysymInsert : kKeysymV);
    if (!key || (keys != kShiftInsert && !control) || (keys != kControlV && !shift))
        return PasteResult::notSent;
    // Modifiers go down first and come up last, in the order of the keystroke's name.
    for (const xcb_keycode_t modifier : {control, shift}) {
        if (modifier)
            sendKey(modifier, true);
    }
    sendKey(key, true);
    sendKey(key, false);
    for (const xcb_keycode_t modifier : {shift, control}) {
        if (modifier)
            sendKey(modifier, false);
    }
    // A round trip makes sure the server has taken the events before we report them sent.
    const auto sync = replyWithin<xcb_get_input_focus_reply_t>(m_x.get(), xcb_get_input_focus(m_x.get()), X11Connection::replyLimit);
    return sync ? PasteResult::sent : PasteResult::notSent;
}

} // namespace murvel
