#include "platform/x11/X11Workspace.h"

#include <QFile>
#include <unistd.h>

namespace murvel {

namespace {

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

qint64 X11Workspace::ownProcessID() const
{
    return ::getpid();
}

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    if (!m_x.isConnected())
        return std::nullopt;
    const xcb_window_t window = m_x.activeWindow();
    if (window == XCB_NONE)
        return std::nullopt;
    const qint64 processID = m_x.processOfWindow(window);
    if (processID <= 0)
        return std::nullopt;
    QString name = m_x.windowClass(window);
    if (name.isEmpty())
        name = processName(processID);
    return RunningApplication{processID, name};
}

std::optional<RunningApplication> X11Workspace::runningApplication(qint64 processID)
{
    if (!processRuns(processID))
        return std::nullopt;
    QString name;
    if (m_x.isConnected()) {
        if (const xcb_window_t window = m_x.windowOfProcess(processID))
            name = m_x.windowClass(window);
    }
    if (name.isEmpty())
        name = processName(processID);
    return RunningApplication{processID, name};
}

void X11Workspace::activate(qint64 processID)
{
    if (!m_x.isConnected())
        return;
    const xcb_window_t window = m_x.windowOfProcess(processID);
    if (window == XCB_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_x.atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // source: a tool acting for the user
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_x.get(), 0, m_x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(m_x.get());
}

bool X11Workspace::isSecureInputEnabled()
{
    // X11 has no secure input. The closest sign is another client holding the keyboard grab, as password
    // prompts and screen lockers do; a grab of our own that succeeds (and is let go at once) proves nobody does.
    if (!m_x.isConnected())
        return false;
    const auto grab = replyWithin<xcb_grab_keyboard_reply_t>(
        m_x.get(), xcb_grab_keyboard(m_x.get(), 0, m_x.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        X11Connection::replyLimit);
    // Unanswered in time, the grab may still be granted later: let it go whatever happened.
    if (!grab || grab->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(m_x.get(), XCB_CURRENT_TIME);
        xcb_flush(m_x.get());
        return false;
    }
    return grab->status == XCB_GRAB_STATUS_ALREADY_GRABBED || grab->status == XCB_GRAB_STATUS_FROZEN;
}

} // namespace murvel
