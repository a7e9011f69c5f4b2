#include "platform/x11/X11Connection.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unordered_map>
#include <xcb/xcbext.h>

namespace murvel {

namespace {

// Whether `window` is in a list of windows; true when there is no list to tell.
bool isListed(xcb_window_t window, xcb_get_property_reply_t* list)
{
    if (!list || list->format != 32)
        return true;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
    const int count = xcb_get_property_value_length(list) / 4;
    return std::find(windows, windows + count, window) != windows + count;
}

// Per connection that left a reply unanswered, a request sent then and not yet answered. The server answers a
// connection's requests in order, so nothing asked after it can come before it: for a while after a thread's
// wait ran out, that thread's next waits on the connection end at once, so that the questions of one GUI turn
// cost one wait, not one each. The connection is back as soon as the server has answered that request.
class OverdueConnections {
public:
    static OverdueConnections& instance()
    {
        static OverdueConnections overdue;
        return overdue;
    }

    // Whether the answer to `sequence` is not to be waited for now.
    bool holdsBack(xcb_connection_t* connection, unsigned int sequence)
    {
        const std::lock_guard lock(m_lock);
        const auto marked = m_marks.find(connection);
        if (marked == m_marks.end() || int(sequence - marked->second.probe) <= 0)
            return false;
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection, marked->second.probe, &reply, &error)) {
            std::free(reply);
            std::free(error);
            m_marks.erase(marked);
            return false;
        }
        const auto gaveUp = marked->second.gaveUp.find(std::this_thread::get_id());
        return gaveUp != marked->second.gaveUp.end()
            && std::chrono::steady_clock::now() - gaveUp->second < X11Connection::replyLimit;
    }

    void markGivenUp(xcb_connection_t* connection)
    {
        const std::lock_guard lock(m_lock);
        auto marked = m_marks.find(connection);
        if (marked == m_marks.end()) {
            marked = m_marks.emplace(connection, Mark{xcb_get_input_focus(connection).sequence, {}}).first;
            xcb_flush(connection);
        }
        marked->second.gaveUp[std::this_thread::get_id()] = std::chrono::steady_clock::now();
    }

    void forget(xcb_connection_t* connection)
    {
        const std::lock_guard lock(m_lock);
        m_marks.erase(connection);
    }

private:
    struct Mark {
        unsigned int probe;
        std::map<std::thread::id, std::chrono::steady_clock::time_point> gaveUp;
    };
    std::mutex m_lock;
    std::unordered_map<xcb_connection_t*, Mark> m_marks;
};

} // namespace

bool awaitReply(xcb_connection_t* connection, unsigned int sequence, std::chrono::steady_clock::time_point deadline,
                void** reply)
{
    using namespace std::chrono;
    // Another thread may be the one reading the connection: look again at least this often.
    constexpr milliseconds recheck{10};
    xcb_flush(connection);
    for (;;) {
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection, sequence, reply, &error)) {
            std::free(error);
            return true;
        }
        if (OverdueConnections::instance().holdsBack(connection, sequence))
            return false;
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds::zero()) {
            OverdueConnections::instance().markGivenUp(connection);
            return false;
        }
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&fd, 1, int(std::min(left, recheck).count()));
    }
}

void* waitForReply(xcb_connection_t* connection, unsigned int sequence, std::chrono::steady_clock::time_point deadline,
                   bool* late)
{
    void* reply = nullptr;
    const bool answered = awaitReply(connection, sequence, deadline, &reply);
    if (!answered)
        xcb_discard_reply(connection, sequence);
    if (late)
        *late = !answered;
    return reply;
}

std::optional<bool> requestsSucceeded(xcb_connection_t* connection, const std::vector<xcb_void_cookie_t>& cookies,
                                      std::chrono::steady_clock::time_point deadline)
{
    // Such requests have no reply to wait for; the reply to one sent after them says they were all handled,
    // and their errors have then arrived, so checking them no longer waits.
    bool late = false;
    replyBefore<xcb_get_input_focus_reply_t>(connection, xcb_get_input_focus(connection), deadline, &late);
    if (late) {
        for (const auto& cookie : cookies)
            xcb_discard_reply(connection, cookie.sequence);
        return std::nullopt;
    }
    bool succeeded = true;
    for (const auto& cookie : cookies) {
        if (XcbReply<xcb_generic_error_t> error{xcb_request_check(connection, cookie)})
            succeeded = false;
    }
    return succeeded;
}

X11Connection::X11Connection()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_screenNumber = screenNumber;
    m_unmappedWindow = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_unmappedWindow, m_root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    learnAtoms({"_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_WM_PID"});
}

X11Connection::~X11Connection()
{
    if (!m_connection)
        return;
    OverdueConnections::instance().forget(m_connection);
    xcb_disconnect(m_connection);
}

xcb_atom_t X11Connection::atom(const char* name) const
{
    // An atom keeps its number while the server runs: each name costs one round trip, not one per question.
    const std::lock_guard lock(m_atomsLock);
    if (const auto known = m_atoms.find(name); known != m_atoms.end())
        return known->second;
    const auto reply = replyWithin<xcb_intern_atom_reply_t>(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), replyLimit);
    if (!reply)
        return XCB_ATOM_NONE;
    m_atoms.emplace(name, reply->atom);
    return reply->atom;
}

void X11Connection::learnAtoms(std::initializer_list<const char*> names) const
{
    const auto deadline = std::chrono::steady_clock::now() + replyLimit;
    std::vector<std::pair<const char*, xcb_intern_atom_cookie_t>> questions;
    for (const char* name : names)
        questions.emplace_back(name, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name));
    const std::lock_guard lock(m_atomsLock);
    for (const auto& [name, cookie] : questions) {
        if (const auto reply = replyBefore<xcb_intern_atom_reply_t>(m_connection, cookie, deadline))
            m_atoms.emplace(name, reply->atom);
    }
}

std::optional<xcb_window_t> X11Connection::activeWindow() const
{
    // Unanswered, the window manager's word is unknown, not absent: the input focus cannot stand in for it.
    const xcb_atom_t activeAtom = atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t managedAtom = atom("_NET_CLIENT_LIST");
    if (activeAtom == XCB_ATOM_NONE || managedAtom == XCB_ATOM_NONE)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + replyLimit;
    const auto activeCookie = xcb_get_property(m_connection, 0, m_root, activeAtom, XCB_ATOM_WINDOW, 0, 1);
    const auto managedCookie = xcb_get_property(m_connection, 0, m_root, managedAtom, XCB_ATOM_WINDOW, 0, 4096);
    bool late = false;
    const auto active = replyBefore<xcb_get_property_reply_t>(m_connection, activeCookie, deadline, &late);
    const auto managed = replyBefore<xcb_get_property_reply_t>(m_connection, managedCookie, deadline);
    if (late)
        return std::nullopt;
    if (active && active->format == 32 && xcb_get_property_value_length(active.get()) >= 4) {
        const auto window = *static_cast<xcb_window_t*>(xcb_get_property_value(active.get()));
        // A window manager may leave the property naming a window that is gone, and the X server ties a gone
        // window's id to whichever client takes the gone client's number: only a managed window that is
        // there is active.
        const auto exists = [&] {
            return replyWithin<xcb_get_window_attributes_reply_t>(
                m_connection, xcb_get_window_attributes(m_connection, window), replyLimit, &late) != nullptr;
        };
        if (window && isListed(window, managed.get()) && exists())
            return window;
        if (late)
            return std::nullopt;
    }
    const auto focus =
        replyWithin<xcb_get_input_focus_reply_t>(m_connection, xcb_get_input_focus(m_connection), replyLimit, &late);
    if (late)
        return std::nullopt;
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == m_root)
        return XCB_NONE;
    return focus->focus;
}

xcb_res_query_client_ids_cookie_t X11Connection::askProcessesOfClients(const QList<uint32_t>& resources) const
{
    QList<xcb_res_client_id_spec_t> specs;
    for (const uint32_t resource : resources)
        specs.append({resource, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
    const auto question = xcb_res_query_client_ids(m_connection, uint32_t(specs.size()), specs.constData());
    xcb_flush(m_connection);
    return question;
}

std::optional<QHash<uint32_t, qint64>> X11Connection::processesOfClients(xcb_res_query_client_ids_cookie_t question,
                                                                         std::chrono::steady_clock::time_point deadline) const
{
    bool late = false;
    const auto ids = replyBefore<xcb_res_query_client_ids_reply_t>(m_connection, question, deadline, &late);
    if (late)
        return std::nullopt;
    QHash<uint32_t, qint64> processes;
    for (auto it = ids ? xcb_res_query_client_ids_ids_iterator(ids.get()) : xcb_res_client_id_value_iterator_t{};
         it.rem; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length >= 4)
            processes.insert(it.data->spec.client, *xcb_res_client_id_value_value(it.data));
    }
    return processes;
}

std::optional<qint64> X11Connection::processOfWindow(xcb_window_t window) const
{
    const auto processes =
        processesOfClients(askProcessesOfClients({window}), std::chrono::steady_clock::now() + replyLimit);
    if (processes && !processes->isEmpty())
        return processes->begin().value();
    const xcb_atom_t wmPid = atom("_NET_WM_PID");
    bool pidLate = wmPid == XCB_ATOM_NONE;
    XcbReply<xcb_get_property_reply_t> pid;
    if (!pidLate)
        pid = replyWithin<xcb_get_property_reply_t>(
            m_connection, xcb_get_property(m_connection, 0, window, wmPid, XCB_ATOM_CARDINAL, 0, 1), replyLimit, &pidLate);
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4)
        return *static_cast<uint32_t*>(xcb_get_property_value(pid.get()));
    if (!processes || pidLate)
        return std::nullopt;
    return 0;
}

std::pair<QString, QString> X11Connection::windowClassHint(xcb_window_t window) const
{
    const auto reply = replyWithin<xcb_get_property_reply_t>(
        m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), replyLimit);
    if (!reply || reply->format != 8)
        return {};
    // Two strings, instance then class.
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    const QList<QByteArray> parts = value.split('\0');
    return {QString::fromUtf8(parts.value(0)), QString::fromUtf8(parts.value(1))};
}

QString X11Connection::windowClass(xcb_window_t window) const
{
    const auto [instance, windowClass] = windowClassHint(window);
    return windowClass.isEmpty() ? instance : windowClass;
}

xcb_window_t X11Connection::windowOfProcess(qint64 processID) const
{
    const auto clients = replyWithin<xcb_get_property_reply_t>(
        m_connection, xcb_get_property(m_connection, 0, m_root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096),
        replyLimit);
    if (!clients || clients->format != 32)
        return XCB_NONE;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
    const int count = xcb_get_property_value_length(clients.get()) / 4;
    // Every window costs a round trip or two; a busy server ends the search early.
    const auto deadline = std::chrono::steady_clock::now() + 4 * replyLimit;
    for (int i = count - 1; i >= 0 && std::chrono::steady_clock::now() < deadline; --i) { // topmost first
        if (processOfWindow(windows[i]).value_or(0) == processID)
            return windows[i];
    }
    return XCB_NONE;
}

bool X11Connection::keyboardGrabbedByOther() const
{
    // The server answers that another client holds the keyboard before it looks at the window, so a grab
    // for a window that is never shown asks without ever taking the keyboard. Taking it, even for an
    // instant, would tell the focused window that the focus left and came back, and toolkits then announce
    // some container of theirs as focused in place of the field.
    const auto grab = replyWithin<xcb_grab_keyboard_reply_t>(
        m_connection,
        xcb_grab_keyboard(m_connection, 0, m_unmappedWindow, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        replyLimit);
    return grab && grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

} // namespace murvel
