// A plain X client that owns CLIPBOARD with the targets given on its command line, for the
// integration tests to read from. It also lists DELETE, logs every target it is asked for (after the
// window that asked, as other clients on the desktop may ask too), and can
// hand the selection to a second window of its own when one target is asked for, which is a
// change of the clipboard in the middle of a reader's work. With --manager it starts as a
// clipboard manager instead: asked to SAVE_TARGETS, it copies the clipboard and then owns it.
// With --silent-on it never answers requests for that target, like a hung application. With
// --selection it owns another selection than CLIPBOARD, such as PRIMARY. With --no-incr it answers with
// every target in one property however large, appended piece by piece in the largest requests the server
// takes, as a misbehaving owner of a huge clipboard does. With --stall-on-stamp MS it grabs the server for MS
// milliseconds the first time another client's window that existed at its start changes the property Murvel
// takes a server time from, which holds up the clipboard write that follows.
//
//   clipboard_owner [--log FILE] [--selection NAME] [--change-on TARGET] [--silent-on TARGET] [--manager]
//                   [--no-incr] [--stall-on-stamp MS] TARGET=FILE...

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t chunkSize = 64 * 1024;

xcb_connection_t* connection;
xcb_window_t root;

xcb_atom_t atom(const std::string& name)
{
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr);
    xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

std::string atomName(xcb_atom_t a)
{
    auto* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, a), nullptr);
    std::string name = reply ? std::string(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply)) : "";
    free(reply);
    return name;
}

xcb_window_t newWindow()
{
    xcb_window_t w = xcb_generate_id(connection);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, w, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    return w;
}

// Takes the selection with a server time taken from a property change, and confirms it.
bool own(xcb_window_t w, xcb_atom_t clipboard)
{
    xcb_atom_t stamp = atom("OWNER_STAMP");
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, w, stamp, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(connection);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* e = xcb_wait_for_event(connection)) {
        bool found = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
            && reinterpret_cast<xcb_property_notify_event_t*>(e)->window == w;
        if (found)
            time = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
        free(e);
        if (found)
            break;
    }
    xcb_set_selection_owner(connection, w, clipboard, time);
    auto* reply = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    bool owned = reply && reply->owner == w;
    free(reply);
    return owned;
}

std::map<std::string, std::string> contents;
std::vector<std::string> order;

std::string readProperty(xcb_window_t w, xcb_atom_t property)
{
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 1, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24), nullptr);
    std::string value = reply ? std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                                            xcb_get_property_value_length(reply))
                              : "";
    free(reply);
    return value;
}

std::string convert(xcb_window_t w, xcb_atom_t clipboard, xcb_atom_t target)
{
    const xcb_atom_t property = atom("MANAGER_COPY");
    xcb_convert_selection(connection, w, clipboard, target, property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    while (xcb_generic_event_t* e = xcb_wait_for_event(connection)) {
        const bool answered = (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
        const bool delivered = answered && reinterpret_cast<xcb_selection_notify_event_t*>(e)->property != XCB_ATOM_NONE;
        free(e);
        if (answered)
            return delivered ? readProperty(w, property) : "";
    }
    return "";
}

// Copies the targets that the requestor asks to be saved, as a clipboard manager does.
void save(xcb_window_t w, const xcb_selection_request_event_t& request, xcb_atom_t clipboard)
{
    const std::string list = readProperty(request.requestor, request.property);
    const auto* targets = reinterpret_cast<const xcb_atom_t*>(list.data());
    for (size_t i = 0; i < list.size() / sizeof(xcb_atom_t); ++i) {
        const std::string name = atomName(targets[i]);
        contents[name] = convert(w, clipboard, targets[i]);
        order.push_back(name);
    }
}

// Hears property changes on every top-level window there is now.
void watchTopLevelWindows()
{
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        xcb_change_window_attributes(connection, children[i], XCB_CW_EVENT_MASK, &events);
    free(tree);
}

void stallServer(int milliseconds)
{
    xcb_grab_server(connection);
    xcb_flush(connection);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    xcb_ungrab_server(connection);
    xcb_flush(connection);
}

struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    const std::string* data;
    size_t offset;
    bool done;
};

} // namespace

int main(int argc, char** argv)
{
    std::string logPath, changeOn, silentOn, selection = "CLIPBOARD";
    bool manager = false, incremental = true;
    int stallOnStamp = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--log" && i + 1 < argc) {
            logPath = argv[++i];
        } else if (arg == "--selection" && i + 1 < argc) {
            selection = argv[++i];
        } else if (arg == "--change-on" && i + 1 < argc) {
            changeOn = argv[++i];
        } else if (arg == "--silent-on" && i + 1 < argc) {
            silentOn = argv[++i];
        } else if (arg == "--manager") {
            manager = true;
        } else if (arg == "--stall-on-stamp" && i + 1 < argc) {
            stallOnStamp = std::atoi(argv[++i]);
        } else if (arg == "--no-incr") {
            incremental = false;
        } else if (auto eq = arg.find('='); eq != std::string::npos) {
            std::ifstream file(arg.substr(eq + 1), std::ios::binary);
            contents[arg.substr(0, eq)] = std::string(std::istreambuf_iterator<char>(file), {});
            order.push_back(arg.substr(0, eq));
        }
    }
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t clipboard = atom(selection), targets = atom("TARGETS"), incr = atom("INCR");
    const xcb_atom_t saveTargets = atom("SAVE_TARGETS");
    xcb_window_t window = newWindow();
    if (!own(window, manager ? atom("CLIPBOARD_MANAGER") : clipboard))
        return 2;
    const xcb_atom_t stamp = atom("_MURVEL_TIMESTAMP");
    if (stallOnStamp > 0)
        watchTopLevelWindows();
    std::printf("ready\n");
    std::fflush(stdout);

    std::ofstream log(logPath.empty() ? "/dev/null" : logPath, std::ios::app);
    std::vector<Transfer> transfers;
    while (xcb_generic_event_t* e = xcb_wait_for_event(connection)) {
        const int type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            auto* request = reinterpret_cast<xcb_selection_request_event_t*>(e);
            const std::string target = atomName(request->target);
            log << request->requestor << ' ' << target << std::endl;
            if (target == silentOn) {
                free(e);
                continue;
            }
            if (target == changeOn) {
                changeOn.clear();
                own(newWindow(), clipboard);
            }
            xcb_atom_t property = request->property ? request->property : request->target;
            if (request->target == saveTargets) {
                save(window, *request, clipboard);
                own(newWindow(), clipboard);
            } else if (request->target == targets) {
                std::vector<xcb_atom_t> list{targets, atom("TIMESTAMP"), atom("DELETE")};
                for (const auto& name : order)
                    list.push_back(atom(name));
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                                    list.size(), list.data());
            } else if (auto it = contents.find(target); it != contents.end() && !incremental) {
                // Requests are counted in 4-byte units; leave room for the header.
                const size_t piece = xcb_get_maximum_request_length(connection) * 4 - 64;
                const std::string& data = it->second;
                for (size_t offset = 0; offset == 0 || offset < data.size(); offset += piece) {
                    const size_t n = std::min(piece, data.size() - offset);
                    xcb_change_property(connection, offset ? XCB_PROP_MODE_APPEND : XCB_PROP_MODE_REPLACE,
                                        request->requestor, property, request->target, 8, n, data.data() + offset);
                }
            } else if (it != contents.end() && it->second.size() > chunkSize) {
                uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, &events);
                uint32_t size = it->second.size();
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, incr, 32, 1, &size);
                transfers.push_back({request->requestor, property, request->target, &it->second, 0, false});
            } else if (it != contents.end()) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, request->target, 8,
                                    it->second.size(), it->second.data());
            } else {
                property = XCB_ATOM_NONE;
            }
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = property;
            xcb_send_event(connection, 0, request->requestor, 0, reinterpret_cast<const char*>(&notify));
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(e);
            if (stallOnStamp > 0 && notify->atom == stamp && notify->window != window) {
                stallServer(stallOnStamp);
                stallOnStamp = 0;
            }
            for (auto it = transfers.begin(); it != transfers.end(); ++it) {
                if (notify->state != XCB_PROPERTY_DELETE || it->requestor != notify->window || it->property != notify->atom)
                    continue;
                if (it->done) {
                    transfers.erase(it);
                    break;
                }
                const size_t n = std::min(chunkSize, it->data->size() - it->offset);
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8, n,
                                    it->data->data() + it->offset);
                it->offset += n;
                it->done = n == 0;
                break;
            }
        }
        free(e);
        xcb_flush(connection);
    }
    return 0;
}
