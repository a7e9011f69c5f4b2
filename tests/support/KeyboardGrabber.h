#pragma once

#include "support/OwnWindow.h"

#include <cstdlib>
#include <map>
#include <xcb/xcb.h>

namespace murvel::test {

// Another client that takes the whole keyboard for a window of its own, as a password prompt does, without
// taking the focus from the window that has it; it counts the key presses the grab brings it.
class KeyboardGrabber {
public:
    KeyboardGrabber()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_window = mapOwnWindow(m_connection, XCB_EVENT_MASK_KEY_PRESS);
        xcb_flush(m_connection);
    }
    // Leaving lets the grab go.
    ~KeyboardGrabber() { xcb_disconnect(m_connection); }

    // Takes the keyboard; false when the server refused.
    bool grab()
    {
        auto* reply = xcb_grab_keyboard_reply(m_connection,
                                              xcb_grab_keyboard(m_connection, false, m_window, XCB_CURRENT_TIME,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                              nullptr);
        const bool granted = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        return granted;
    }

    // How many presses of the key the window has received so far.
    int pressesOf(xcb_keycode_t keycode)
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS)
                ++m_presses[reinterpret_cast<xcb_key_press_event_t*>(event)->detail];
            std::free(event);
        }
        return m_presses[keycode];
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    std::map<xcb_keycode_t, int> m_presses;
};

} // namespace murvel::test
