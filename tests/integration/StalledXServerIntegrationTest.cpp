#include "platform/atspi/AtspiAccessibility.h"
#include "platform/x11/X11DesktopEffects.h"
#include "platform/x11/X11InputService.h"
#include "platform/x11/X11KeySender.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"
#include "shortcuts/KeyShortcut.h"

#include "support/DictationDriverProcess.h"
#include "support/EventLoop.h"
#include "support/XTestClient.h"

#include <QProcess>
#include <csignal>
#include <functional>
#include <future>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

// The desktop layers the GUI thread asks.
struct DesktopLayers {
    std::optional<X11Workspace> workspace;
    std::optional<X11KeySender> keySender;
    std::optional<X11InputService> input;
    std::optional<X11DesktopEffects> effects;
    std::unique_ptr<X11Pasteboard> pasteboard;
};

// A desktop query of the GUI thread in a dictation.
struct Query {
    const char* name;
    std::function<void(DesktopLayers&)> ask;
};
void PrintTo(const Query& query, std::ostream* out) { *out << query.name; }

// Xvfb on a display it picks itself, stopped and resumed as a process: a server that stops answering, as
// one busy for long does.
class StoppableXServer {
public:
    ~StoppableXServer()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        resume();
        m_server.kill();
        m_server.waitForFinished(5000);
    }

    bool start()
    {
        // Xvfb writes the display's number to the descriptor once it accepts connections.
        m_server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp",
                                                "+extension", "XTEST", "+extension", "XInputExtension"});
        const bool named = waitUntil(
            [&] {
                m_output += m_server.readAllStandardOutput();
                return m_output.contains('\n') || m_server.state() == QProcess::NotRunning;
            },
            20s);
        bool isNumber = false;
        const int number = m_output.trimmed().toInt(&isNumber);
        if (!named || !isNumber)
            return false;
        m_display = QStringLiteral(":%1").arg(number);
        return true;
    }

    QString display() const { return m_display; }
    bool stop() { return ::kill(pid_t(m_server.processId()), SIGSTOP) == 0; }
    void resume() { ::kill(pid_t(m_server.processId()), SIGCONT); }

private:
    QProcess m_server;
    QByteArray m_output;
    QString m_display;
};

// Runs `connect` with $DISPLAY naming `display`: what it opens connects there.
template <typename F>
auto onDisplay(const QString& display, F connect)
{
    const QByteArray desktop = qgetenv("DISPLAY");
    qputenv("DISPLAY", display.toUtf8());
    auto made = connect();
    qputenv("DISPLAY", desktop);
    return made;
}

template <typename T>
void emplaceOn(const QString& display, std::optional<T>& object)
{
    onDisplay(display, [&] { return &object.emplace(); });
}

// The desktop layers connected to a server that then stops.
class StoppedXServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(server.start());
        emplaceOn(server.display(), layers.workspace);
        emplaceOn(server.display(), layers.keySender);
        emplaceOn(server.display(), layers.input);
        emplaceOn(server.display(), layers.effects);
        layers.pasteboard = onDisplay(server.display(), [] { return X11Pasteboard::open(); });
        ASSERT_TRUE(layers.pasteboard);
        ASSERT_TRUE(layers.keySender->canPostEvents());
        ASSERT_TRUE(server.stop());
    }

    void TearDown() override { server.resume(); }

    void resume() { server.resume(); }

    StoppableXServer server;
    DesktopLayers layers;
    X11Workspace& workspace() { return *layers.workspace; }
};

// Each query comes back in a bounded time all the same.
class StalledXServer : public StoppedXServer, public ::testing::WithParamInterface<Query> {};

TEST_P(StalledXServer, AQueryComesBackInABoundedTime)
{
    auto answered = std::async(std::launch::async, [&] { GetParam().ask(layers); });
    // A few round trips, each awaited for a quarter of a second; far less than this on any machine.
    EXPECT_EQ(answered.wait_for(10s), std::future_status::ready);
    // A query still waiting ends once the server answers again.
    resume();
}

// What a server that does not answer would say is unknown, not "nothing": the focus is to be read again.
TEST_F(StoppedXServer, TheApplicationInFrontAndItsFocusAreUnknownUntilTheServerAnswers)
{
    AtspiAccessibility accessibility([this] { return workspace().frontmostProcess(); });
    ASSERT_TRUE(accessibility.isTrusted());
    const auto focusStatus = [&] {
        auto status = std::make_shared<std::optional<int>>();
        [](Accessibility& ax, std::shared_ptr<std::optional<int>> out) -> QCoro::Task<> {
            *out = (co_await ax.focusedElement()).status;
        }(accessibility, status);
        EXPECT_TRUE(waitUntil([&] { return status->has_value(); }, 10s));
        return status->value_or(ax::success);
    };

    EXPECT_FALSE(workspace().readFrontmost().answered);
    EXPECT_EQ(focusStatus(), ax::cannotComplete);

    // Answering, the server says that nothing is in front (no window manager, no focus): that is final. Asked
    // before it has caught up with the questions it left unanswered, it is still unknown.
    resume();
    Workspace::FrontmostReading front;
    EXPECT_TRUE(waitUntil([&] { return (front = workspace().readFrontmost()).answered; }, 10s));
    EXPECT_FALSE(front.application);
    EXPECT_EQ(focusStatus(), ax::failure);
}

// The clipboard's answers a stopped server cannot give are unknown, never the last ones known; a write it never
// carried out is failed and, once the server answers again, has changed nothing.
TEST_F(StoppedXServer, ClipboardAnswersAreUnknownAndAFailedWriteChangesNothing)
{
    const auto words = [](const char* text) {
        PasteboardItem item;
        item.setString(QString::fromUtf8(text));
        return QList<PasteboardItem>{item};
    };
    resume();
    ASSERT_TRUE(layers.pasteboard->writeItems(words("copied before")));
    ASSERT_TRUE(server.stop());

    EXPECT_EQ(layers.pasteboard->changeCount(), std::nullopt);
    EXPECT_EQ(layers.pasteboard->ownsContents(), std::nullopt);
    EXPECT_EQ(layers.pasteboard->writeItems(words("dictated words")).outcome, Pasteboard::Write::Outcome::failed);

    resume();
    EXPECT_TRUE(layers.pasteboard->changeCount());
    EXPECT_EQ(layers.pasteboard->ownsContents(), true);
    std::optional<std::optional<QList<Pasteboard::ItemReading>>> read;
    [](Pasteboard& board, auto& out) -> QCoro::Task<> { out = co_await board.readItems(); }(*layers.pasteboard, read);
    ASSERT_TRUE(waitUntil([&] { return read.has_value(); }, 10s));
    ASSERT_TRUE(*read && (*read)->size() == 1);
    const auto& first = (**read)[0].first();
    EXPECT_EQ(first.flavor->data, QByteArray("copied before"));
}

// A grab the server did not answer may be granted once it does; given back, nothing holds the key.
TEST_F(StoppedXServer, AnUnansweredGrabIsGivenBackOnceTheServerAnswers)
{
    EXPECT_EQ(layers.input->grabHotKey(2, KeyShortcut::escapeKeyCode, 0), InputService::GrabAnswer::unanswered);
    resume();
    std::optional<XTestClient> other;
    emplaceOn(server.display(), other);
    EXPECT_FALSE(other->grab("ESC", 0)) << "the late grab was granted to us";
    layers.input->ungrabHotKey(2);
    EXPECT_TRUE(other->grab("ESC", 0)) << "a grab nobody gives back";
}

INSTANTIATE_TEST_SUITE_P(
    Queries, StalledXServer,
    ::testing::Values(
        Query{"frontmostApplication", [](DesktopLayers& l) { l.workspace->frontmostApplication(); }},
        Query{"runningApplication", [](DesktopLayers& l) { l.workspace->runningApplication(::getpid()); }},
        Query{"isSecureInputEnabled", [](DesktopLayers& l) { l.workspace->isSecureInputEnabled(); }},
        Query{"pasteKeys", [](DesktopLayers& l) { l.keySender->pasteKeys(::getpid()); }},
        Query{"postPaste", [](DesktopLayers& l) { l.keySender->postPaste(::getpid()); }},
        Query{"currentModifiers", [](DesktopLayers& l) { l.input->currentModifiers(); }},
        Query{"grabHotKey", [](DesktopLayers& l) { l.input->grabHotKey(2, KeyShortcut::escapeKeyCode, 0); }},
        Query{"isCompositing", [](DesktopLayers& l) { l.effects->isCompositing(); }}),
    [](const ::testing::TestParamInfo<Query>& info) { return std::string(info.param.name); });

// Where in a dictation the server stops.
enum class StopAt { press, release };
void PrintTo(StopAt at, std::ostream* out) { *out << (at == StopAt::press ? "press" : "release"); }

// A whole dictation with Right Alt in the driver, on a server of its own that stops for a while in the
// middle: the driver's GUI thread keeps answering, and the dictation ends once the server is back.
class DictationOnAStoppedXServer : public ::testing::TestWithParam<StopAt> {
protected:
    // Longer than any bounded wait on the server, as long as a busy machine may hold it.
    static constexpr auto stopLength = 6s;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(server.start());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), server.display());
        // Qt's own connection to the server is Qt's: the driver's windows are drawn off screen, so that what is
        // measured is the program's own waits on the server, whichever platform the harness gives the tests.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        driver.emplace(QStringList{QStringLiteral("--heartbeat")}, environment);
        ASSERT_TRUE(driver->printed("ready")) << driver->output().constData();
        emplaceOn(server.display(), keyboard);
        emplaceOn(server.display(), watch);
        ASSERT_TRUE(watch->addModifierMonitor([this](quint64 flags, double) { heldModifiers = flags; }));
    }

    void TearDown() override
    {
        server.resume();
        keyboard.reset();
        watch.reset();
    }

    // Presses Right Alt and waits until the server has sent the press to the clients that watch the keyboard.
    void pressTrigger()
    {
        keyboard->press("RALT");
        ASSERT_TRUE(waitUntil([&] { return heldModifiers & ModifierFlag::rightOption; }, 10s));
    }

    // Stops the server for `stopLength`; answers the driver's clock at the stop and at the resumption.
    std::pair<double, double> stopWhile(const std::function<void()>& meanwhile)
    {
        const double stoppedAt = DictationDriverProcess::monotonicMilliseconds();
        EXPECT_TRUE(server.stop());
        meanwhile();
        pause(std::chrono::milliseconds(
            qMax(qint64(0), qint64(stopLength.count() * 1000 - (DictationDriverProcess::monotonicMilliseconds() - stoppedAt)))));
        const double resumedAt = DictationDriverProcess::monotonicMilliseconds();
        server.resume();
        return {stoppedAt, resumedAt};
    }

    // The longest time between `from` and `to` that the driver's GUI thread went without a tick, once it
    // has ticked after `to`.
    std::optional<double> longestSilence(double from, double to)
    {
        std::vector<double> ticks;
        const bool tickedAfter = waitUntil(
            [&] {
                ticks.clear();
                for (const QByteArray& line : driver->output().split('\n')) {
                    if (line.startsWith("tick: "))
                        ticks.push_back(line.mid(6).toDouble());
                }
                return !ticks.empty() && ticks.back() > to;
            },
            30s);
        if (!tickedAfter)
            return std::nullopt;
        double longest = 0;
        double previous = from;
        for (const double tick : ticks) {
            if (tick <= from)
                continue;
            longest = std::max(longest, tick - previous);
            if (tick > to)
                break;
            previous = tick;
        }
        return longest;
    }

    bool finished()
    {
        return waitUntil([&] { return driver->output().contains("event: dictation_finished "); }, 60s);
    }

    StoppableXServer server;
    std::optional<DictationDriverProcess> driver;
    std::optional<XTestClient> keyboard;
    std::optional<X11InputService> watch;
    quint64 heldModifiers = 0;
};

TEST_P(DictationOnAStoppedXServer, TheGuiThreadKeepsAnsweringAndTheDictationEndsOnceTheServerIsBack)
{
    std::pair<double, double> stop;
    if (GetParam() == StopAt::press) {
        pressTrigger();
        ASSERT_FALSE(HasFatalFailure());
        stop = stopWhile([&] {
            ASSERT_TRUE(driver->printed("phase: recording")) << "the press did nothing while the server was stopped";
            ASSERT_TRUE(DictationDriverProcess::speak());
        });
        keyboard->release("RALT");
    } else {
        pressTrigger();
        ASSERT_TRUE(driver->printed("phase: recording")) << driver->output().constData();
        ASSERT_TRUE(DictationDriverProcess::speak());
        keyboard->release("RALT");
        stop = stopWhile([] {});
    }

    const auto silence = longestSilence(stop.first, stop.second);
    ASSERT_TRUE(silence) << "the GUI thread never ticked again";
    // What a user notices as a hung program; far more than a busy machine's own delays.
    EXPECT_LT(*silence, 1000.0) << driver->output().constData();
    EXPECT_TRUE(finished()) << driver->output().constData();
}

INSTANTIATE_TEST_SUITE_P(StoppedAt, DictationOnAStoppedXServer, ::testing::Values(StopAt::press, StopAt::release),
                         [](const ::testing::TestParamInfo<StopAt>& info) {
                             return std::string(info.param == StopAt::press ? "press" : "release");
                         });

} // namespace
} // namespace murvel::test
