#pragma once

#include <xcb/xcb.h>

namespace murvel::test {

// Shows a small window of the connection's own, placed without the window manager, that reports the
// events of `eventMask`.
inline xcb_window_t mapOwnWindow(xcb_connection_t* connection, uint32_t eventMask)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {1, eventMask};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 40, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection, window);
    return window;
}

} // namespace murvel::test
