// A hostile X client that asks the owner of a selection to convert it, TARGETS and UTF8_STRING in turn, as
// fast as the X server takes the requests, from several windows of its own. It reads the answers only to
// throw them away, so that it never stops sending. Prints "flooding" once it has started.
//
//   selection_flooder [--selection NAME] [--windows N]

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name)
{
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    std::string selection = "CLIPBOARD";
    int windowCount = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--selection")
            selection = argv[i + 1];
        else if (arg == "--windows")
            windowCount = std::max(1, std::atoi(argv[i + 1]));
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t selectionAtom = atom(connection, selection);
    const xcb_atom_t targets[] = {atom(connection, "TARGETS"), atom(connection, "UTF8_STRING")};
    const xcb_atom_t property = atom(connection, "FLOOD");
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < windowCount; ++i) {
        windows.push_back(xcb_generate_id(connection));
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, windows.back(), root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    xcb_flush(connection);
    std::printf("flooding\n");
    std::fflush(stdout);
    for (unsigned long sent = 0; !xcb_connection_has_error(connection); ++sent) {
        xcb_convert_selection(connection, windows[sent % windows.size()], selectionAtom, targets[sent % 2], property,
                              XCB_CURRENT_TIME);
        if (sent % 64 == 0) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
                std::free(event);
        }
    }
    return 0;
}
