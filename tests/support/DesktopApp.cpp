#include "support/DesktopApp.h"

#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <algorithm>

namespace murvel::test {

namespace {

struct FocusCheck {
    bool field = false;
    QString seen; // what the answer was, for the failure message
};

// Whether the focused object of `processID` is something inside a window, of `role` if one is given; asked once.
QCoro::Task<> checkFocusedField(Accessibility& accessibility, qint64 processID, QString role,
                                std::shared_ptr<std::optional<FocusCheck>> out)
{
    const auto focus = co_await accessibility.focusedElementOfApplication(processID);
    if (focus.status != ax::success || !focus.value) {
        *out = FocusCheck{false, QStringLiteral("no focus of pid %1, status %2").arg(processID).arg(focus.status)};
        co_return;
    }
    const auto focusRole = co_await accessibility.role(*focus.value);
    if (!focusRole.value) {
        *out = FocusCheck{false, QStringLiteral("a focus of pid %1 without a role, status %2")
                                     .arg(processID)
                                     .arg(focusRole.status)};
        co_return;
    }
    const bool field = !role.isEmpty() ? *focusRole.value == role
                                       : *focusRole.value != QLatin1String(ax::windowRole)
                                             && *focusRole.value != QLatin1String(ax::applicationRole);
    *out = FocusCheck{field, QStringLiteral("the focus of pid %1 is a %2").arg(processID).arg(*focusRole.value)};
}

} // namespace

DesktopApp::DesktopApp(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

DesktopApp::~DesktopApp() { stop(); }

bool DesktopApp::start(Workspace& workspace, std::chrono::milliseconds limit)
{
    // Settings, caches and sessions of its own: nothing left by an earlier run changes what it shows.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
    // Qt applications must not inherit the test's own choice of a window-less platform.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(m_home.path());
    m_process.start(m_program, m_arguments);
    if (!m_process.waitForStarted(5000)) {
        m_seen = QStringLiteral("%1 did not start: %2").arg(m_program, m_process.errorString());
        return false;
    }
    const qint64 started = processID();
    std::optional<RunningApplication> front;
    if (waitUntil(
            [&] {
                front = workspace.frontmostApplication();
                return front && front->processID == started;
            },
            limit))
        return true;
    m_seen = QStringLiteral("the active window is %1; pid %2 %3")
                 .arg(front ? QStringLiteral("of pid %1 (%2)").arg(front->processID).arg(front->localizedName)
                            : QStringLiteral("none"))
                 .arg(started)
                 .arg(m_process.state() == QProcess::NotRunning
                          ? QStringLiteral("ended with exit code %1").arg(m_process.exitCode())
                          : QStringLiteral("runs"));
    return false;
}

bool DesktopApp::waitForFocusedField(Accessibility& accessibility, std::chrono::milliseconds limit, const QString& role)
{
    QElapsedTimer timer;
    timer.start();
    m_seen = QStringLiteral("no focus answer within %1 ms").arg(limit.count());
    while (timer.elapsed() < limit.count()) {
        auto answer = std::make_shared<std::optional<FocusCheck>>();
        checkFocusedField(accessibility, processID(), role, answer);
        // A walk of a large tree on a busy machine takes seconds; only the whole wait is bounded.
        const std::chrono::milliseconds left(std::max<qint64>(0, limit.count() - timer.elapsed()));
        if (!waitUntil([&] { return answer->has_value(); }, left)) {
            m_seen += QStringLiteral("; the last question was not answered");
            return false;
        }
        if ((*answer)->field)
            return true;
        m_seen = (*answer)->seen + (role.isEmpty() ? QString() : QStringLiteral(", not a ") + role);
        pause(std::chrono::milliseconds(50));
    }
    return false;
}

void DesktopApp::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QByteArray DesktopApp::output()
{
    m_output += m_process.readAll();
    return m_output;
}

} // namespace murvel::test
