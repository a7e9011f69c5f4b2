#include "support/DesktopApp.h"

#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <algorithm>

namespace murvel::test {

namespace {

// Whether the focused object of `processID` is something inside a window, of `role` if one is given; asked once.
QCoro::Task<> checkFocusedField(Accessibility& accessibility, qint64 processID, QString role,
                                std::shared_ptr<std::optional<bool>> out)
{
    const auto focus = co_await accessibility.focusedElementOfApplication(processID);
    if (focus.status != ax::success || !focus.value) {
        *out = false;
        co_return;
    }
    const auto focusRole = co_await accessibility.role(*focus.value);
    if (!focusRole.value)
        *out = false;
    else if (!role.isEmpty())
        *out = *focusRole.value == role;
    else
        *out = *focusRole.value != QLatin1String(ax::windowRole)
            && *focusRole.value != QLatin1String(ax::applicationRole);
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
    if (!m_process.waitForStarted(5000))
        return false;
    return waitUntil(
        [&] {
            const auto front = workspace.frontmostApplication();
            return front && front->processID == processID();
        },
        limit);
}

bool DesktopApp::waitForFocusedField(Accessibility& accessibility, std::chrono::milliseconds limit, const QString& role)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limit.count()) {
        auto answer = std::make_shared<std::optional<bool>>();
        checkFocusedField(accessibility, processID(), role, answer);
        // A walk of a large tree on a busy machine takes seconds; only the whole wait is bounded.
        const std::chrono::milliseconds left(std::max<qint64>(0, limit.count() - timer.elapsed()));
        if (!waitUntil([&] { return answer->has_value(); }, left))
            return false;
        if (**answer)
            return true;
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
