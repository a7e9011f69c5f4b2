#include "platform/x11/X11Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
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

// The file name of the process's program; its short name when the program cannot be seen (another user's).
QString executableName(qint64 processID)
{
    const QLatin1String replaced(" (deleted)"); // by an upgrade since it started
    QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(processID)).symLinkTarget();
    if (program.endsWith(replaced))
        program.chop(replaced.size());
    return program.isEmpty() ? processName(processID) : QFileInfo(program).fileName();
}

bool processRuns(qint64 processID)
{
    return processID > 0 && ::access(QStringLiteral("/proc/%1").arg(processID).toLocal8Bit().constData(), F_OK) == 0;
}

} // namespace

X11Workspace::X11Workspace()
{
    // Now rather than in the first dictation, which waits for the name.
    m_applications.refresh();
}

qint64 X11Workspace::ownProcessID() const
{
    return ::getpid();
}

X11Workspace::ActiveWindow X11Workspace::activeWindow()
{
    if (!m_x.isConnected())
        return {0};
    const auto window = m_x.activeWindow();
    if (!window)
        return {std::nullopt};
    if (*window == XCB_NONE)
        return {0};
    const auto processID = m_x.processOfWindow(*window);
    if (!processID)
        return {std::nullopt};
    return {std::max<qint64>(*processID, 0), *window};
}

Workspace::FrontmostReading X11Workspace::readFrontmost()
{
    const ActiveWindow active = activeWindow();
    if (!active.processID)
        return {.answered = false};
    if (*active.processID == 0)
        return {};
    return {describe(*active.processID, active.window)};
}

std::optional<qint64> X11Workspace::frontmostProcess()
{
    return activeWindow().processID;
}

std::optional<RunningApplication> X11Workspace::runningApplication(qint64 processID)
{
    if (!processRuns(processID))
        return std::nullopt;
    return describe(processID, m_x.isConnected() ? m_x.windowOfProcess(processID) : XCB_NONE);
}

RunningApplication X11Workspace::describe(qint64 processID, xcb_window_t window)
{
    const auto [instance, windowClass] =
        window != XCB_NONE ? m_x.windowClassHint(window) : std::pair<QString, QString>();
    const QString executable = executableName(processID);
    QString name = m_applications.nameOf({instance, windowClass, executable}, QLocale().name());
    if (name.isEmpty())
        name = !windowClass.isEmpty() ? windowClass : !instance.isEmpty() ? instance : processName(processID);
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
    // X11 has no secure input. The closest sign is another client holding the keyboard grab.
    return m_x.isConnected() && m_x.keyboardGrabbedByOther();
}

} // namespace murvel
