#pragma once

#include <QtGlobal>
#include <set>
#include <string>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

namespace murvel::test {

// Another X client: types through XTest and grabs keys of its own.
class XTestClient {
public:
    XTestClient()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        m_keymap = xkb_x11_keymap_new_from_device(m_context, m_connection,
                                                  xkb_x11_get_core_keyboard_device_id(m_connection),
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~XTestClient()
    {
        // A failed test must not leave keys down for the next one.
        for (const std::string& name : std::set<std::string>(m_held))
            release(name.c_str());
        xkb_keymap_unref(m_keymap);
        xkb_context_unref(m_context);
        xcb_disconnect(m_connection);
    }

    xcb_keycode_t key(const char* name) const { return xkb_keymap_key_by_name(m_keymap, name); }

    void press(const char* name)
    {
        m_held.insert(name);
        fake(XCB_KEY_PRESS, name);
    }
    void release(const char* name)
    {
        m_held.erase(name);
        fake(XCB_KEY_RELEASE, name);
    }
    void tap(const char* name)
    {
        press(name);
        release(name);
    }

    // Whether this client could take the whole keyboard (nobody else holds it).
    bool canGrabKeyboard()
    {
        const auto reply = xcb_grab_keyboard_reply(
            m_connection,
            xcb_grab_keyboard(m_connection, false, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool granted = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        free(reply);
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        return granted;
    }

    bool grab(const char* name, quint16 mask)
    {
        auto cookie = xcb_grab_key_checked(m_connection, true, m_root, mask, key(name), XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        free(error);
        return !error;
    }

private:
    void fake(quint8 type, const char* name)
    {
        xcb_test_fake_input(m_connection, type, key(name), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // A round trip, so the server has handled the key before the test goes on.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xkb_context* m_context;
    xkb_keymap* m_keymap;
    std::set<std::string> m_held;
};

} // namespace murvel::test
