// A hostile X client that asks the owner of a selection to convert it, TARGETS and UTF8_STRING in turn, from
// several windows of its own. It reads the answers only to throw them away, so that it never stops sending.
// Prints "flooding" once it has started.
//
//   selection_flooder [--selection NAME] [--windows N] [--clients N] [--rate R] [--reconnect-after K]
//
// --clients: that many connections of their own, each a client of the X server;
// --rate: requests a second for each client, paced, in place of as fast as the server takes them;
// --reconnect-after: a client leaves after that many requests, and a new one takes its place.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name)
{
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return result;
}

struct Client {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t targets[2] = {};
    xcb_atom_t property = XCB_ATOM_NONE;
    std::vector<xcb_window_t> windows;
    unsigned long sent = 0;

    bool connect(const std::string& selectionName, int windowCount)
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection))
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        selection = atom(connection, selectionName);
        targets[0] = atom(connection, "TARGETS");
        targets[1] = atom(connection, "UTF8_STRING");
        property = atom(connection, "FLOOD");
        windows.clear();
        for (int i = 0; i < windowCount; ++i) {
            windows.push_back(xcb_generate_id(connection));
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, windows.back(), root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        xcb_flush(connection);
        sent = 0;
        return true;
    }

    void send(unsigned long count)
    {
        for (unsigned long i = 0; i < count; ++i, ++sent) {
            xcb_convert_selection(connection, windows[sent % windows.size()], selection, targets[sent % 2], property,
                                  XCB_CURRENT_TIME);
            if (sent % 64 == 0)
                drain();
        }
        xcb_flush(connection);
    }

    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::string selection = "CLIPBOARD";
    int windowCount = 8;
    int clientCount = 1;
    unsigned long rate = 0; // as fast as the server takes them
    unsigned long reconnectAfter = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--selection")
            selection = argv[i + 1];
        else if (arg == "--windows")
            windowCount = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--clients")
            clientCount = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--rate")
            rate = std::strtoul(argv[i + 1], nullptr, 10);
        else if (arg == "--reconnect-after")
            reconnectAfter = std::strtoul(argv[i + 1], nullptr, 10);
    }
    std::vector<Client> clients(clientCount);
    for (Client& client : clients) {
        if (!client.connect(selection, windowCount))
            return 1;
    }
    std::printf("flooding\n");
    std::fflush(stdout);
    // Paced in steps of a hundredth of a second; a step that comes late sends what was due meanwhile.
    constexpr auto step = std::chrono::milliseconds(10);
    auto due = Clock::now();
    double owed = 0;
    for (;;) {
        if (rate) {
            std::this_thread::sleep_until(due += step);
            owed += double(rate) * std::chrono::duration<double>(step).count();
            // A machine too busy to keep up does not send a burst to make up for it.
            if (Clock::now() - due > step * 10) {
                due = Clock::now();
                owed = std::min(owed, double(rate));
            }
        }
        const unsigned long count = rate ? (unsigned long)owed : 64;
        owed -= double(count);
        for (Client& client : clients) {
            if (xcb_connection_has_error(client.connection))
                return 0;
            client.send(count);
            if (reconnectAfter && client.sent >= reconnectAfter) {
                xcb_disconnect(client.connection);
                if (!client.connect(selection, windowCount))
                    return 1;
            }
        }
    }
}
