#include "BuildConfig.h"
#include "platform/qt/XdgAutostartLoginItem.h"
#include "support/AccessibleTree.h"
#include "support/DesktopTools.h"
#include "support/EventLoop.h"
#include "support/XTestClient.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <algorithm>

namespace murvel::test {
namespace {

using namespace std::chrono_literals;

constexpr int panelHeight = 27;

// The window manager's work area: the screen less the panels.
std::optional<QRect> workArea()
{
    // "_NET_WORKAREA(CARDINAL) = 0, 27, 1366, 741, …" (one rectangle per desktop)
    const QStringList numbers = runTool("xprop", {"-root", "_NET_WORKAREA"}).section('=', 1).split(',');
    if (numbers.size() < 4)
        return std::nullopt;
    return QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
}

// The window manager's frame around `window`: left, right, top, bottom.
std::optional<QMargins> frameExtents(const QString& window)
{
    const QStringList numbers = runTool("xprop", {"-id", window, "_NET_FRAME_EXTENTS"}).section('=', 1).split(',');
    if (numbers.size() != 4)
        return std::nullopt;
    return QMargins(numbers[0].toInt(), numbers[2].toInt(), numbers[1].toInt(), numbers[3].toInt());
}

// Where the contents of `window` are on the screen. (xdotool adds the frame's offset once more.)
std::optional<QRect> clientGeometry(const QString& window)
{
    const QString info = runTool("xwininfo", {"-id", window});
    const auto value = [&](const char* label) {
        const auto match = QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label))).match(info);
        return match.hasMatch() ? std::optional(match.captured(1).toInt()) : std::nullopt;
    };
    const auto x = value("Absolute upper-left X"), y = value("Absolute upper-left Y"), width = value("Width"),
               height = value("Height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

// A task bar along the top of the screen, without a tray. Stopped when this goes away.
class TopPanel {
public:
    TopPanel()
    {
        m_process.start(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/top_panel"), {QString::number(panelHeight)});
        waitUntil([] { return workArea() && workArea()->top() == panelHeight; });
    }
    ~TopPanel()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

// The program started on empty settings, as at a first run; stopped when this goes away.
struct FirstRun {
    FirstRun()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(MURVEL_BINARY_DIR "/src/murvel"), {});
    }
    ~FirstRun()
    {
        app.kill();
        app.waitForFinished(5000);
    }

    QTemporaryDir home;
    QProcess app;
};

// What one start of the program showed once it had settled.
struct FirstWindow {
    QRect client;
    QMargins frame;
    QRect getStarted;
    bool formScrolls = false;

    QRect framed() const { return client.marginsAdded(frame); }
    // The whole form, or as much of it as the work area's height holds.
    bool hasFullSize(const QRect& area) const { return !formScrolls || framed().height() == area.height(); }
    bool isRight(const QRect& area) const
    {
        return hasFullSize(area) && area.contains(framed()) && client.contains(getStarted) && !getStarted.isEmpty();
    }
};

std::optional<FirstWindow> look(const QProcess& app, const QRect& area)
{
    const QString window = visibleMainWindow();
    const std::optional<QRect> client = window.isEmpty() ? std::nullopt : clientGeometry(window);
    const std::optional<QMargins> frame = window.isEmpty() ? std::nullopt : frameExtents(window);
    if (!client || !frame)
        return std::nullopt;
    FirstWindow seen{*client, *frame, {}, false};
    // The accessibility bus is slow to ask: only once the window is where it belongs.
    if (!area.contains(seen.framed()))
        return seen;
    for (const AccessibleObject& object : accessibleObjectsOf(app.processId())) {
        if (object.role == QStringLiteral("push button") && object.name == QStringLiteral("Get Started")
            && object.showing)
            seen.getStarted = object.extents;
        // The form's scroll bar, which shows only while the form does not fit.
        if (object.role == QStringLiteral("scroll bar") && object.showing && object.extents.height() > object.extents.width())
            seen.formScrolls = true;
    }
    return seen;
}

std::string describe(const std::optional<FirstWindow>& seen, const QRect& area)
{
    if (!seen)
        return "no framed main window";
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1×%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
    };
    return "window " + text(seen->client) + ", framed " + text(seen->framed()) + " in the work area " + text(area)
        + (seen->formScrolls ? ", the form scrolls" : "") + ", Get Started at " + text(seen->getStarted);
}

// The first-run window of the real program as a new user meets it, started afresh again and again on this
// desktop's screen (scripts/test.sh runs it at 1366×768 and at 1920×1080) under a 27-pixel top panel: it
// opens at its full size, its title bar within the work area, with "Get Started" in view without scrolling.
// A picture of the first start is saved for people to look at; nothing compares it.
TEST(FirstRunWindow, OpensWholeInsideTheWorkAreaWithGetStartedInViewEveryTime)
{
    if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV") || qEnvironmentVariableIsEmpty("MURVEL_TEST_SCREEN"))
        GTEST_SKIP() << "needs scripts/with-test-env.sh with MURVEL_TEST_SCREEN, as scripts/test.sh runs it";
    TopPanel panel;
    const std::optional<QRect> area = workArea();
    ASSERT_TRUE(area && area->top() == panelHeight) << "the panel did not take its part of the screen";
    const QString screenshots = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    const QString screenName = qEnvironmentVariable("MURVEL_TEST_SCREEN");

    constexpr int starts = 50;
    std::optional<QSize> firstSize;
    int right = 0;
    for (int start = 1; start <= starts; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        FirstRun run;
        ASSERT_TRUE(run.app.waitForStarted(5000));
        const QProcess& app = run.app;

        std::optional<FirstWindow> seen;
        const bool settled = waitUntil([&] { return (seen = look(app, *area)) && seen->isRight(*area); }, 15s);
        if (start == 1 || !settled) {
            const QString name = settled ? QStringLiteral("first-run-window-%1.png").arg(screenName)
                                         : QStringLiteral("first-run-window-%1-start-%2.png").arg(screenName).arg(start);
            QGuiApplication::primaryScreen()->grabWindow(0).save(screenshots + '/' + name);
        }
        EXPECT_TRUE(settled) << describe(seen, *area);
        if (!settled)
            continue;
        if (!firstSize)
            firstSize = seen->client.size();
        EXPECT_EQ(seen->client.size(), *firstSize) << describe(seen, *area);
        right += seen->client.size() == *firstSize;
    }
    EXPECT_EQ(right, starts);
}

// Before Accessibility is granted (the desktop's accessibility bus is off), a held trigger does not start a
// dictation, and the overlay says why and where to go: here the window that is open.
TEST(FirstRunWindow, HoldingTheTriggerBeforeAccessibilityIsGrantedSaysWhatIsMissing)
{
    if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
        GTEST_SKIP() << "needs scripts/with-test-env.sh";
    setAccessibilityBusEnabled(false);
    auto restore = qScopeGuard([] { setAccessibilityBusEnabled(true); }); // the other tests need it
    FirstRun run;
    ASSERT_TRUE(run.app.waitForStarted(5000));
    const QProcess& app = run.app;
    ASSERT_TRUE(waitUntil([&] { return !visibleMainWindow().isEmpty(); }, 15s)) << "no main window";

    const QString expected = QStringLiteral("Permission is needed. Allow it in the Murvel window.");
    const auto overlaySays = [&] {
        const QList<AccessibleObject> objects = accessibleObjectsOf(app.processId());
        return std::any_of(objects.begin(), objects.end(), [&](const AccessibleObject& object) {
            return object.showing && object.name.contains(expected);
        });
    };
    XTestClient keyboard;
    // A press that comes while the program is still installing its key watch is lost: hold again until seen.
    EXPECT_TRUE(waitUntil([&] {
        keyboard.press("RALT");
        pause(400ms);
        keyboard.release("RALT");
        return waitUntil(overlaySays, 2s);
    }, 20s)) << "the held trigger showed nothing";
}

// Whether a showing object of the application of `pid` has that role and a name that `matches`.
bool shows(qint64 pid, const QString& role, const std::function<bool(const AccessibleObject&)>& matches)
{
    const QList<AccessibleObject> objects = accessibleObjectsOf(pid);
    return std::any_of(objects.begin(), objects.end(), [&](const AccessibleObject& object) {
        return object.showing && object.role == role && matches(object);
    });
}

// The first-run window as a screen reader's user meets it: read from the accessibility bus and worked through
// the actions the bus offers, never a click.
class FirstRunWindowByScreenReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(run.app.waitForStarted(5000));
        pid = run.app.processId();
    }

    FirstRun run;
    qint64 pid = 0;
};

// The size is chosen through the option's toggle action: Download can be pressed and the voice pack step stops
// asking for a choice.
TEST_F(FirstRunWindowByScreenReader, ChoosesTheVoicePackSize)
{
    const auto downloadEnabled = [](bool enabled) {
        return [enabled](const AccessibleObject& object) {
            return object.name == "Download" && object.enabled == enabled;
        };
    };
    const auto asksForASize = [&] {
        return shows(pid, "label", [](const AccessibleObject& object) {
            return object.name == "Choose standard or light below, then download.";
        });
    };
    ASSERT_TRUE(waitUntil([&] { return shows(pid, "push button", downloadEnabled(false)) && asksForASize(); }, 30s))
        << "no voice pack step waiting for a size";

    const bool answered = doAccessibleAction(pid, "radio button", "Light", "toggle");
    EXPECT_TRUE(waitUntil([&] {
        return shows(pid, "radio button", [](const AccessibleObject& o) { return o.name == "Light" && o.checked; })
            && shows(pid, "push button", downloadEnabled(true)) && !asksForASize()
            && shows(pid, "label", [](const AccessibleObject& o) { return o.name.startsWith("About "); });
    }, 30s)) << (answered ? "the toggle action was answered" : "the toggle action got no answer");
}

// The README's order: the copy the run command started is running when Murvel is installed, and "Open at Login"
// is ticked after that. The entry starts the installed program at sign-in, not the build folder's.
TEST_F(FirstRunWindowByScreenReader, TicksOpenAtLoginAfterAnInstallAndTheInstalledProgramStartsAtSignIn)
{
    const auto openAtLogin = [](const AccessibleObject& object) { return object.name == "Open at Login"; };
    ASSERT_TRUE(waitUntil([&] { return shows(pid, "check box", openAtLogin); }, 30s)) << "no Open at Login switch";

    QProcess install;
    install.start("cmake", {"--install", MURVEL_BINARY_DIR, "--prefix", run.home.filePath(".local")});
    ASSERT_TRUE(install.waitForFinished(120000) && install.exitCode() == 0)
        << install.readAllStandardError().toStdString();
    const QString installed = run.home.filePath(".local/bin/murvel");
    ASSERT_TRUE(QFile::exists(installed));

    const bool answered = doAccessibleAction(pid, "check box", "Open at Login", "toggle");
    const QString entry = run.home.filePath("config/autostart/") + build::bundleIdentifier + ".desktop";
    const auto execLine = [&] {
        QFile file(entry);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("Exec="))
                return QString::fromUtf8(line.mid(5));
        return QString();
    };
    EXPECT_TRUE(waitUntil([&] { return !execLine().isEmpty(); }, 30s))
        << (answered ? "the toggle action was answered" : "the toggle action got no answer");
    EXPECT_EQ(execLine().toStdString(), XdgAutostartLoginItem::execValue(installed).value_or("").toStdString());
    const auto ticked = [](const AccessibleObject& object) { return object.name == "Open at Login" && object.checked; };
    EXPECT_TRUE(waitUntil([&] { return shows(pid, "check box", ticked); }, 30s));
}

} // namespace
} // namespace murvel::test
