#include "platform/x11/X11KeySender.h"

#include <QStringList>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace murvel {

namespace {
constexpr quint32 kKeysymV = 0x0076;
constexpr quint32 kKeysymControlL = 0xffe3;
constexpr quint32 kKeysymShiftL = 0xffe1;
} // namespace

X11KeySender::X11KeySender()
{
    if (!m_x.isConnected())
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_x.get(), &xcb_test_id);
    m_hasXTest = extension && extension->present;
}

bool X11KeySender::isTerminalClass(const QString& windowClass)
{
    // Terminal emulators whose paste shortcut is Control+Shift+V.
    static const QStringList terminals{
        "XTerm", "UXTerm", "URxvt", "Gnome-terminal", "gnome-terminal-server", "konsole", "Xfce4-terminal",
        "Alacritty", "kitty", "Terminator", "Tilix", "Lxterminal", "Mate-terminal", "qterminal", "Terminology",
        "foot", "org.wezfurlong.wezterm", "st-256color", "Sakura", "Guake", "Terminal"};
    return terminals.contains(windowClass, Qt::CaseInsensitive);
}

xcb_keycode_t X11KeySender::keycodeOf(quint32 keysym) const
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_x.get());
    if (!symbols)
        return 0;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

void X11KeySender::sendKey(xcb_keycode_t keycode, bool press) const
{
    xcb_test_fake_input(m_x.get(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

bool X11KeySender::postPaste(qint64 processID)
{
    if (!canPostEvents())
        return false;
    // Keys go to whoever has the focus: make sure that is still the destination.
    const xcb_window_t window = m_x.activeWindow();
    if (window == XCB_NONE || m_x.processOfWindow(window) != processID)
        return false;
    const xcb_keycode_t control = keycodeOf(kKeysymControlL);
    const xcb_keycode_t shift = keycodeOf(kKeysymShiftL);
    const xcb_keycode_t v = keycodeOf(kKeysymV);
    if (!control || !shift || !v)
        return false;
    const bool terminal = isTerminalClass(m_x.windowClass(window));
    sendKey(control, true);
    if (terminal)
        sendKey(shift, true);
    sendKey(v, true);
    sendKey(v, false);
    if (terminal)
        sendKey(shift, false);
    sendKey(control, false);
    // A round trip makes sure the server has taken the events before we report them sent.
    XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(m_x.get(), xcb_get_input_focus(m_x.get()), nullptr));
    return sync != nullptr;
}

} // namespace murvel
