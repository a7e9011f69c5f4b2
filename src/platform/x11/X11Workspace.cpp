#include "platform/x11/X11Workspace.h"

#include <QFile>
#include <memory>
#include <unistd.h>
#include <xcb/res.h>

namespace murvel {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

QString processName(qint64 processID)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(processID));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

bool processRuns(qint64 processID)
{
    return processID > 0 && ::access(QStringLiteral("/proc/%1").arg(processID).toLocal8Bit().constData(), F_OK) == 0;
}

} // namespace

X11Workspace::X11Workspace()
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
}

X11Workspace::~X11Workspace()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

qint64 X11Workspace::ownProcessID() const
{
    return ::getpid();
}

xcb_atom_t X11Workspace::atom(const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

xcb_window_t X11Workspace::activeWindow()
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
        const auto window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
        if (window)
            return window;
    }
    // Without a window manager the input focus is the best answer.
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == m_root)
        return XCB_NONE;
    return focus->focus;
}

qint64 X11Workspace::processOfWindow(xcb_window_t window)
{
    // The X server knows the client's process for local clients; the window's own claim is the fallback.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(m_connection, xcb_res_query_client_ids(m_connection, 1, &spec), nullptr));
    if (ids) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length >= 4)
                return *xcb_res_client_id_value_value(it.data);
        }
    }
    Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4)
        return *static_cast<uint32_t*>(xcb_get_property_value(pid.get()));
    return 0;
}

QString X11Workspace::windowClass(xcb_window_t window)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8)
        return {};
    // Two strings, instance then class; the class is the application's name.
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    const QList<QByteArray> parts = value.split('\0');
    return parts.size() > 1 && !parts[1].isEmpty() ? QString::fromUtf8(parts[1]) : QString::fromUtf8(parts.value(0));
}

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    if (!m_connection)
        return std::nullopt;
    const xcb_window_t window = activeWindow();
    if (window == XCB_NONE)
        return std::nullopt;
    const qint64 processID = processOfWindow(window);
    if (processID <= 0)
        return std::nullopt;
    QString name = windowClass(window);
    if (name.isEmpty())
        name = processName(processID);
    return RunningApplication{processID, name};
}

std::optional<RunningApplication> X11Workspace::runningApplication(qint64 processID)
{
    if (!processRuns(processID))
        return std::nullopt;
    QString name;
    if (m_connection) {
        if (const xcb_window_t window = windowOfProcess(processID))
            name = windowClass(window);
    }
    if (name.isEmpty())
        name = processName(processID);
    return RunningApplication{processID, name};
}

xcb_window_t X11Workspace::windowOfProcess(qint64 processID)
{
    Reply<xcb_get_property_reply_t> clients(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 4096),
        nullptr));
    if (!clients || clients->format != 32)
        return XCB_NONE;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(clients.get()));
    const int count = xcb_get_property_value_length(clients.get()) / 4;
    // Topmost first: the window the user saw last.
    for (int i = count - 1; i >= 0; --i) {
        if (processOfWindow(windows[i]) == processID)
            return windows[i];
    }
    return XCB_NONE;
}

void X11Workspace::activate(qint64 processID)
{
    if (!m_connection)
        return;
    const xcb_window_t window = windowOfProcess(processID);
    if (window == XCB_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // source: a pager-like tool acting for the user
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
}

bool X11Workspace::isSecureInputEnabled()
{
    // X11 has no secure input. The closest sign is another client holding the keyboard grab, as password
    // prompts and screen lockers do. A grab of our own that succeeds proves nobody holds it.
    if (!m_connection)
        return false;
    Reply<xcb_grab_keyboard_reply_t> grab(xcb_grab_keyboard_reply(
        m_connection,
        xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    if (!grab)
        return false;
    if (grab->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        return false;
    }
    return grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED || grab->status == XCB_GRAB_STATUS_FROZEN;
}

} // namespace murvel
