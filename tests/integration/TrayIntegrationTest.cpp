#include "app/AppModel.h"
#include "platform/LoginItem.h"
#include "platform/qt/FileSettings.h"
#include "platform/qt/StatusNotifierHostWatch.h"
#include "platform/x11/X11ManagerWatch.h"
#include "support/DesktopTools.h"
#include "support/EventLoop.h"
#include "support/TrayHost.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <csignal>

namespace murvel::test {

// The StatusNotifier watcher as KDE's and Xfce's panels run it, on a bus connection of its own.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hasHost)
public:
    FakeStatusNotifierWatcher() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "status-notifier-watcher"))
    {
        m_bus.registerObject("/StatusNotifierWatcher", this, QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals);
    }
    ~FakeStatusNotifierWatcher() override
    {
        stop();
        QDBusConnection::disconnectFromBus("status-notifier-watcher");
    }
    bool hasHost() const { return m_host; }
    bool start() { return m_bus.registerService(service); }
    void stop() { m_bus.unregisterService(service); }
    void setHost(bool host)
    {
        m_host = host;
        if (host)
            emit StatusNotifierHostRegistered();
        else
            emit StatusNotifierHostUnregistered();
    }

signals:
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    static inline const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection m_bus;
    bool m_host = false;
};

namespace {

using namespace std::chrono_literals;

const QString murvel = QStringLiteral(MURVEL_BINARY_DIR "/src/murvel");

// The application started in a private configuration and data folder, stopped at the end if still running.
class Launch : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(home.isValid());
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
    }
    void TearDown() override { stop(); }

    void completeSetup()
    {
        FileSettings(home.filePath("config/Murvel/Murvel.json")).setValue(AppModel::hasCompletedSetupKey, true);
    }
    void launch(const QStringList& arguments = {})
    {
        stop();
        app.setProcessEnvironment(environment);
        app.start(murvel, arguments);
        ASSERT_TRUE(app.waitForStarted(5000));
    }
    // Whether the application ended by itself, through its own way out, within the bound.
    bool endedCleanly()
    {
        return app.waitForFinished(10000) && app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
    }
    void stop()
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.kill();
        app.waitForFinished(5000);
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess app;
};

// The tray menu's window while it is open.
std::optional<QRect> openTrayMenu(const QString& icon)
{
    const QString main = visibleMainWindow();
    for (const QString& window : runTool("xdotool", {"search", "--onlyvisible", "--classname", "murvel"}).split('\n')) {
        const std::optional<QRect> geometry = window == icon || window == main ? std::nullopt : screenGeometry(window);
        if (geometry && geometry->width() > 64)
            return geometry;
    }
    return std::nullopt;
}

// Opens the tray menu with a click on the icon and chooses its last item, "Quit Murvel", by keyboard.
void quitFromTheTrayMenu(const QString& icon)
{
    const std::optional<QRect> where = screenGeometry(icon);
    ASSERT_TRUE(where);
    const QString x = QString::number(where->center().x()), y = QString::number(where->center().y());
    // A click that comes while the tray is still settling the new icon in is lost: click again until it opens.
    const bool opened = waitUntil([&] {
        // From elsewhere: a synchronous move to where the pointer already is waits for ever.
        runTool("xdotool", {"mousemove", "--sync", "0", "400", "mousemove", "--sync", x, y, "click", "1"});
        return waitUntil([&] { return openTrayMenu(icon).has_value(); }, 2s);
    });
    if (!opened)
        QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(MURVEL_BINARY_DIR "/tray-menu-failure.png"));
    ASSERT_TRUE(opened) << "the tray menu did not open";
    // The open menu has the keyboard: Up from no selection picks the last item.
    runTool("xdotool", {"sleep", "0.3", "key", "Up", "sleep", "0.1", "key", "Return"});
}

TEST_F(Launch, QuittingFromTheTrayMenuEndsTheProcessEveryTimeWhileTheWindowIsOpen)
{
    TrayHost tray("0x202020");
    constexpr int rounds = 8;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        launch();
        ASSERT_TRUE(waitUntil([] { return !visibleMainWindow().isEmpty(); })) << "no main window";
        QString icon;
        ASSERT_TRUE(waitUntil([&] { return !(icon = TrayHost::embeddedIcon()).isEmpty(); })) << "no tray icon";
        quitFromTheTrayMenu(icon);
        EXPECT_TRUE(endedCleanly()) << "still running after Quit Murvel";
    }
}

TEST_F(Launch, TerminationSignalsQuitTheWayTheMenuDoes)
{
    for (int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        launch();
        ASSERT_TRUE(waitUntil([] { return !visibleMainWindow().isEmpty(); })) << "no main window";
        ::kill(pid_t(app.processId()), number);
        EXPECT_TRUE(endedCleanly()) << "killed by the signal instead of quitting";
    }
}

TEST_F(Launch, WithoutATrayTheWindowStaysWithinReachAndItsMenuQuits)
{
    completeSetup();
    // A login launch after setup stays in the tray; with none to stay in, it shows the window.
    launch({LoginItem::launchArgument});
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); })) << "no main window";
    const auto closeWindow = [&] {
        runTool("xdotool", {"windowactivate", "--sync", window});
        runTool("xdotool", {"key", "--clearmodifiers", "alt+F4"});
    };
    // Opening the application again, as from the launcher.
    const auto reopen = [&] {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(murvel, {});
        return second.waitForFinished(10000) && waitUntil([&] { return !isMinimised(window) && !visibleMainWindow().isEmpty(); });
    };

    ASSERT_TRUE(waitUntil([&] {
        closeWindow();
        return isMinimised(window);
    })) << "closing did not minimise the window";
    EXPECT_EQ(app.state(), QProcess::Running);

    {
        // A tray that comes later takes the application in: from then on closing hides the window.
        TrayHost tray("0xd6d6d6");
        ASSERT_TRUE(waitUntil([] { return !TrayHost::embeddedIcon().isEmpty(); })) << "no tray icon";
        EXPECT_TRUE(waitUntil([&] {
            if (!reopen())
                return false;
            closeWindow();
            return waitUntil([&] { return visibleMainWindow().isEmpty(); }, 2s) && !isMinimised(window);
        }, 20s)) << "with a tray, closing did not hide the window";
    }

    // The tray went away again: the window is the way in, and Ctrl+Q in it quits.
    ASSERT_TRUE(reopen()) << "the window did not come back";
    runTool("xdotool", {"windowactivate", "--sync", window});
    runTool("xdotool", {"key", "--clearmodifiers", "ctrl+q"});
    EXPECT_TRUE(endedCleanly()) << "Ctrl+Q in the window did not quit";
}

TEST(TrayWatch, AnXEmbedTrayIsNoticedWhenItStartsAndWhenItGoes)
{
    if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
        GTEST_SKIP() << "needs scripts/with-test-env.sh";
    X11ManagerWatch watch("_NET_SYSTEM_TRAY_S");
    ASSERT_FALSE(watch.isPresent()) << "the test desktop has a tray of its own";
    int changes = 0;
    QObject::connect(&watch, &X11ManagerWatch::presenceChanged, [&] { ++changes; });
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        {
            TrayHost tray;
            EXPECT_TRUE(waitUntil([&] { return watch.isPresent(); })) << "the tray's start went unnoticed";
        }
        EXPECT_TRUE(waitUntil([&] { return !watch.isPresent(); })) << "the tray's end went unnoticed";
    }
    EXPECT_EQ(changes, 4);
}

TEST(TrayWatch, AStatusNotifierHostIsNoticedWhenItRegistersAndWhenItGoes)
{
    if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
        GTEST_SKIP() << "needs scripts/with-test-env.sh";
    FakeStatusNotifierWatcher watcher;
    StatusNotifierHostWatch watch;
    ASSERT_FALSE(watch.isPresent()) << "the test desktop has a StatusNotifier host of its own";
    ASSERT_TRUE(watcher.start());
    watcher.setHost(true);
    EXPECT_TRUE(waitUntil([&] { return watch.isPresent(); })) << "the host's registration went unnoticed";
    watcher.setHost(false);
    EXPECT_TRUE(waitUntil([&] { return !watch.isPresent(); })) << "the host's departure went unnoticed";
    watcher.setHost(true);
    ASSERT_TRUE(waitUntil([&] { return watch.isPresent(); }));
    // The panel quits: its watcher leaves the bus without a word about the host.
    watcher.stop();
    EXPECT_TRUE(waitUntil([&] { return !watch.isPresent(); })) << "the watcher's end went unnoticed";
    // A panel that starts with its host already in place.
    ASSERT_TRUE(watcher.start());
    EXPECT_TRUE(waitUntil([&] { return watch.isPresent(); })) << "the watcher's start went unnoticed";
}

// The main thread's wake-ups so far: the times it gave up the processor to wait.
std::optional<long> wakeUps(qint64 process)
{
    QFile status(QStringLiteral("/proc/%1/task/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    return std::nullopt;
}

TEST_F(Launch, InTheTrayWithItsWindowClosedTheApplicationSleeps)
{
    TrayHost tray;
    completeSetup();
    launch({LoginItem::launchArgument});
    ASSERT_TRUE(waitUntil([] { return !TrayHost::embeddedIcon().isEmpty(); })) << "no tray icon";
    long woken = -1;
    const auto quiet = [&] {
        // Start-up work settles first; then a few seconds in which nothing happens.
        const std::optional<long> before = wakeUps(app.processId());
        QThread::sleep(10);
        const std::optional<long> after = wakeUps(app.processId());
        woken = before && after ? *after - *before : -1;
        return woken >= 0 && woken <= 2;
    };
    // Each try takes ten seconds; a busy machine may need a few before start-up has settled.
    bool slept = false;
    for (int attempt = 0; attempt < 3 && !slept; ++attempt)
        slept = quiet();
    EXPECT_TRUE(slept) << "the main thread woke " << woken << " times in 10 s while nothing happened";
    EXPECT_TRUE(visibleMainWindow().isEmpty());
}

// Pictures of the tray icon on a light and on a dark panel, for people to look at; nothing compares them.
TEST_F(Launch, SavesScreenshotsOfTheTrayIconOnLightAndDarkPanels)
{
    const QString screenshots = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    for (const auto& [name, tint] : {std::pair{"light", "0xf0f0f0"}, std::pair{"dark", "0x202020"}}) {
        SCOPED_TRACE(name);
        TrayHost tray(tint);
        launch();
        QString icon;
        ASSERT_TRUE(waitUntil([&] { return !(icon = TrayHost::embeddedIcon()).isEmpty(); })) << "no tray icon";
        QThread::msleep(500); // the panel paints its background after taking the icon in
        const std::optional<QRect> where = screenGeometry(icon);
        ASSERT_TRUE(where);
        const QRect panelPiece = where->adjusted(-2, -1, 2, 1);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, panelPiece.x(), panelPiece.y(),
                                                                         panelPiece.width(), panelPiece.height());
        EXPECT_TRUE(shot.scaled(shot.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation)
                        .save(QStringLiteral("%1/tray-icon-on-%2-panel.png").arg(screenshots, QLatin1String(name))));
        stop();
    }
}

} // namespace
} // namespace murvel::test

#include "TrayIntegrationTest.moc"
