#include "dictation/CopyToClipboard.h"
#include "support/DesktopApp.h"
#include "support/FocusFixtureProcess.h"
#include "support/KeyboardGrabber.h"
#include "support/LogCollector.h"
#include "support/X11Desktop.h"
#include "support/XTestClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <atomic>
#include <csignal>
#include <glib.h>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace murvel::test {
namespace {

class FocusFixture : public ::testing::Test, protected X11Desktop {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        const auto desktop = services();
        ASSERT_TRUE(desktop);
        insertion.emplace(*desktop);
        fixture.start(workspace);
    }

    std::optional<InsertionTarget> search() { return captureTarget(*insertion); }

    FocusFixtureProcess fixture;
    std::optional<TextInsertion> insertion;
};

TEST_F(FocusFixture, FindsTheFocusedFieldItsProcessAndWhetherItIsAPassword)
{
    ASSERT_TRUE(accessibility.isTrusted());
    auto target = search();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isFieldMode());
    EXPECT_EQ(target->processID, fixture.processID());
    EXPECT_FALSE(target->name.isEmpty());
    EXPECT_FALSE(target->isPassword);

    fixture.send("focus password");
    target = search();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isFieldMode());
    EXPECT_TRUE(target->isPassword);
}

TEST_F(FocusFixture, FollowsTheFocusThroughItsEventsWithoutWalkingTheWindow)
{
    LogCollector logs;
    std::optional<InsertionTarget> plain;
    for (int round = 0; round < 2; ++round) {
        fixture.send("focus password");
        const auto password = search();
        ASSERT_TRUE(password && password->isFieldMode());
        EXPECT_TRUE(password->isPassword) << "round " << round;

        fixture.send("focus plain");
        const auto target = search();
        ASSERT_TRUE(target && target->isFieldMode());
        EXPECT_FALSE(target->isPassword) << "round " << round;
        if (plain)
            EXPECT_TRUE(target->field->isSameObject(*plain->field)) << "the same field, found again";
        plain = target;
    }
    EXPECT_FALSE(logs.lines().join('\n').contains(QLatin1String("found by walking"))) << logs.lines().join('\n').toStdString();
}

// An application that does not answer for a moment still has the focus its events named; taking its silence
// for a lost focus sent the search through its tree and ended in application mode.
TEST_F(FocusFixture, AnApplicationTooBusyToAnswerKeepsTheFocusItsEventsNamed)
{
    fixture.send("focus plain");
    const auto before = search();
    ASSERT_TRUE(before && before->isFieldMode());
    ASSERT_EQ(::kill(pid_t(fixture.processID()), SIGSTOP), 0);
    const auto during = search();
    ASSERT_EQ(::kill(pid_t(fixture.processID()), SIGCONT), 0);
    ASSERT_TRUE(during);
    ASSERT_TRUE(during->isFieldMode());
    EXPECT_TRUE(during->field->isSameObject(*before->field));
}

// Questions asked of a stopped application wait out their messaging time-out one after another, and their
// askers give up; those still queued then held up every question after them, about any application.
TEST_F(FocusFixture, QuestionsGivenUpOnDoNotHoldUpTheNextOne)
{
    fixture.send("focus plain");
    const auto target = search();
    ASSERT_TRUE(target && target->isFieldMode());
    ASSERT_EQ(::kill(pid_t(fixture.processID()), SIGSTOP), 0);
    constexpr int asked = 40; // far more than the thread gets through before their askers give up
    int givenUp = 0;
    auto askStopped = [&]() -> QCoro::Task<> {
        const auto reply = co_await accessibility.isEditable(target->field);
        givenUp += reply.status == ax::cannotComplete;
    };
    for (int i = 0; i < asked; ++i)
        askStopped();
    const bool allEnded = waitUntil([&] { return givenUp == asked; }, std::chrono::seconds(60));

    // Process 1 is never on the accessibility bus, and the bus answers that without the stopped application.
    std::optional<AXReply<AccessibleElement>> next;
    auto askNext = [&]() -> QCoro::Task<> { next = co_await accessibility.focusedElementOfApplication(1); };
    askNext();
    const bool nextEnded = waitUntil([&] { return next.has_value(); }, std::chrono::seconds(60));
    ASSERT_EQ(::kill(pid_t(fixture.processID()), SIGCONT), 0);
    ASSERT_TRUE(allEnded) << givenUp << " of " << asked << " questions given up on";
    ASSERT_TRUE(nextEnded);
    EXPECT_EQ(next->status, ax::failure) << "the question was answered, not given up on behind the others";
}

TEST_F(FocusFixture, PasteKeystrokeReachesTheFocusedFieldOnlyOfTheNamedProcess)
{
    ASSERT_TRUE(copyToClipboard(*pasteboard, QStringLiteral("pasted words")));

    ASSERT_TRUE(keys.canPostEvents());
    EXPECT_EQ(keys.postPaste(fixture.processID() + 100000), PasteResult::notSent) << "another process has the focus";
    ASSERT_EQ(keys.postPaste(fixture.processID()), PasteResult::sent);
    EXPECT_TRUE(fixture.printed("plain: pasted words")) << fixture.output().constData();
}

// A password prompt takes the whole keyboard without moving the focus: the keystroke would be its.
TEST_F(FocusFixture, PasteKeystrokeIsRefusedWhileAnotherClientGrabsTheKeyboard)
{
    ASSERT_TRUE(copyToClipboard(*pasteboard, QStringLiteral("pasted words")));
    XTestClient keyboard;
    {
        KeyboardGrabber prompt;
        ASSERT_TRUE(waitUntil([&] { return prompt.grab(); })) << "the prompt never got the keyboard";
        EXPECT_EQ(keys.postPaste(fixture.processID()), PasteResult::keyboardGrabbed);
        keyboard.tap("AB04"); // V, to show that the prompt would have had the keystroke
        ASSERT_TRUE(waitUntil([&] { return prompt.pressesOf(keyboard.key("AB04")) == 1; }));
        EXPECT_TRUE(workspace.isSecureInputEnabled());
    }
    EXPECT_TRUE(waitUntil([&] { return !workspace.isSecureInputEnabled(); })) << "the prompt has gone";
    ASSERT_EQ(keys.postPaste(fixture.processID()), PasteResult::sent);
    EXPECT_TRUE(fixture.printed("plain: pasted words\n")) << fixture.output().constData();
    EXPECT_FALSE(fixture.output().contains("plain: v")) << "the field had no key while the prompt held them";
}

// Another client's modifier key going down between the checks and the keystroke would turn Control+V into
// Control+Alt+V, which pastes nothing while the keystroke is reported sent: each one sent must paste.
TEST_F(FocusFixture, EveryPasteKeystrokeSentPastesWhileAnotherClientPressesAltAllTheTime)
{
    ASSERT_TRUE(copyToClipboard(*pasteboard, QStringLiteral("w")));
    // Random pauses on both sides, so that the keystrokes meet Alt up and down in no fixed rhythm.
    const auto randomPause = [](std::minstd_rand& random) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    };
    std::atomic<bool> pressing{true};
    std::atomic<int> presses{0};
    std::thread presser([&] {
        XTestClient other;
        std::minstd_rand random(1);
        while (pressing) {
            other.press("RALT");
            ++presses;
            randomPause(random);
            other.release("RALT");
            randomPause(random);
        }
    });
    EXPECT_TRUE(waitUntil([&] { return presses > 0; }));
    std::minstd_rand random(2);
    int sent = 0;
    int refused = 0;
    for (int attempt = 0; attempt < 60; ++attempt) {
        randomPause(random);
        const PasteResult result = keys.postPaste(fixture.processID());
        if (result == PasteResult::sent)
            ++sent;
        else if (result == PasteResult::keysHeld)
            ++refused;
        else
            ADD_FAILURE() << "unexpected refusal " << int(result);
    }
    pressing = false;
    presser.join();
    EXPECT_GT(sent, 0);
    EXPECT_GT(refused, 0) << "Alt was never down at a keystroke: the test shows nothing";
    const QByteArray expected = "plain: " + QByteArray(sent, 'w') + "\n";
    EXPECT_TRUE(fixture.printed(expected)) << sent << " sent; " << fixture.output().constData();
}

// The sockets that GLib's default context watches: Qt runs that context on the GUI thread.
std::set<int> socketsWatchedOnTheGuiThread()
{
    GMainContext* context = g_main_context_default();
    std::set<int> sockets;
    if (!g_main_context_acquire(context))
        return sockets;
    std::vector<GPollFD> watched(16);
    gint timeout = 0;
    int count = 0;
    while ((count = g_main_context_query(context, G_MAXINT, &timeout, watched.data(), int(watched.size())))
           > int(watched.size()))
        watched.resize(count);
    g_main_context_release(context);
    for (int i = 0; i < count; ++i) {
        struct stat status {};
        if (::fstat(watched[i].fd, &status) == 0 && S_ISSOCK(status.st_mode))
            sockets.insert(watched[i].fd);
    }
    return sockets;
}

// A GTK application that registers after the library started gets a direct connection of its own; one served
// by the GUI thread as well had both threads reading it, and the library's thread crashed on a freed reply.
TEST(AtspiAccessibility, ServesTheDirectConnectionOfALaterApplicationOnItsOwnThreadOnly)
{
    if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
        GTEST_SKIP() << "needs scripts/with-test-env.sh";
    X11Desktop desktop;
    ASSERT_TRUE(desktop.accessibility.isTrusted());
    const std::set<int> before = socketsWatchedOnTheGuiThread();

    DesktopApp mousepad(QStringLiteral("mousepad"), {});
    ASSERT_TRUE(mousepad.start(desktop.workspace)) << mousepad.output().constData();
    ASSERT_TRUE(mousepad.waitForFocusedField(desktop.accessibility, std::chrono::seconds(30), QStringLiteral("text")))
        << mousepad.output().constData();
    EXPECT_EQ(socketsWatchedOnTheGuiThread(), before);
}

QString accessibilityBusAddress()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), QDBus::Block,
        5000);
    return reply.arguments().value(0).toString();
}

// The messages the bus daemon holds for this process's other connections, which the process has not read yet.
std::optional<uint> messagesWaitingForThisProcess(QDBusConnection& bus)
{
    uint waiting = 0;
    for (const QString& name : bus.interface()->registeredServiceNames().value()) {
        if (!name.startsWith(':') || name == bus.baseService() || bus.interface()->servicePid(name) != uint(::getpid()))
            continue;
        const QDBusMessage stats = bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                           "org.freedesktop.DBus.Debug.Stats",
                                                                           "GetConnectionStats")
                                            << name);
        if (stats.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        waiting += qdbus_cast<QVariantMap>(stats.arguments().value(0)).value("OutgoingMessages").toUInt();
    }
    return waiting;
}

// Every application sends the library its state changes, thousands while a large one starts up. Left unread
// until the next question, they came before the answers to it, which came too late: a dictation right after
// LibreOffice opened found no application in front.
TEST(AtspiAccessibility, ReadsTheBusBetweenQuestions)
{
    if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
        GTEST_SKIP() << "needs scripts/with-test-env.sh";
    X11Desktop desktop;
    ASSERT_TRUE(desktop.accessibility.isTrusted());
    QDBusConnection bus = QDBusConnection::connectToBus(accessibilityBusAddress(), QStringLiteral("state-changes"));
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();

    for (int i = 0; i < 20000; ++i) {
        auto change = QDBusMessage::createSignal(QStringLiteral("/org/a11y/atspi/accessible/%1").arg(i),
                                                 "org.a11y.atspi.Event.Object", "StateChanged");
        change << QString("showing") << 1 << 0 << QVariant::fromValue(QDBusVariant(0)) << QVariantMap();
        ASSERT_TRUE(bus.send(change));
    }
    EXPECT_TRUE(waitUntil([&] { return messagesWaitingForThisProcess(bus) == 0u; }, std::chrono::seconds(60)))
        << messagesWaitingForThisProcess(bus).value_or(0) << " messages never read";
    QDBusConnection::disconnectFromBus(QStringLiteral("state-changes"));
}

TEST(X11KeySender, PasteKeysFollowTheWindowClass)
{
    const PasteKeys controlV{PasteKeys::Source::clipboard, "Ctrl+V"};
    const PasteKeys controlShiftV{PasteKeys::Source::clipboard, "Ctrl+Shift+V"};
    const PasteKeys shiftInsert{PasteKeys::Source::primarySelection, "Shift+Insert"};
    const std::pair<const char*, PasteKeys> cases[] = {
        {"XTerm", shiftInsert},         {"URxvt", shiftInsert},    {"konsole", controlShiftV},
        {"Gnome-terminal", controlShiftV}, {"kitty", controlShiftV}, {"Xfce4-terminal", controlShiftV},
        {"murvel_focus_fixture", controlV}, {"Firefox", controlV},  {"", controlV},
    };
    for (const auto& [windowClass, keys] : cases)
        EXPECT_EQ(X11KeySender::pasteKeysOfClass(windowClass), keys) << windowClass;
}

} // namespace
} // namespace murvel::test
