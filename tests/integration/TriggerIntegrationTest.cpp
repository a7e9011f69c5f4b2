#include "common/MurvelError.h"
#include "common/SystemClock.h"
#include "platform/x11/X11InputService.h"
#include "shortcuts/HotKeys.h"
#include "shortcuts/ModifierTrigger.h"
#include "support/EventLoop.h"
#include "support/XTestClient.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

// Lets the event loop run for a while, for the things that must not happen.
void runFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= duration.count(); }, duration + 1s);
}

void setLayout(const QString& layout)
{
    QProcess::execute("setxkbmap", {"-layout", layout});
}

class TriggerIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
    }

    std::unique_ptr<X11InputService> makeInput()
    {
        auto input = std::make_unique<X11InputService>();
        EXPECT_EQ(input->unavailableReason(), std::nullopt);
        return input;
    }

    // Waits until a modifier change has reached the GUI thread with `flags` held.
    void waitForModifiers(InputService& input, quint64 sided)
    {
        quint64 seen = ~quint64(0);
        const int token = *input.addModifierMonitor([&](quint64 flags, double) { seen = flags; });
        EXPECT_TRUE(waitUntil([&] { return seen == ModifierFlag::withSideIndependentBits(sided); }, 5s));
        input.removeModifierMonitor(token);
    }

    XTestClient keyboard;
    SystemClock clock;
};

TEST_F(TriggerIntegrationTest, RightAltHeldFiresOnePressAndOnReleaseOneRelease)
{
    auto input = makeInput();
    ModifierTrigger trigger(*input, clock);
    std::vector<ModifierTrigger::Event> events;
    trigger.chord = ModifierChord::rightOption();
    trigger.handler = [&](ModifierTrigger::Event event) { events.push_back(event); };
    trigger.start();

    keyboard.press("RALT");
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }, 5s));
    EXPECT_EQ(events[0].kind, ModifierTrigger::Event::Kind::pressed);
    runFor(300ms);
    EXPECT_EQ(events.size(), 1u);

    keyboard.release("RALT");
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }, 5s));
    runFor(200ms);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, ModifierTrigger::Event::Kind::released);
    EXPECT_GE(events[1].at - events[0].at, 0.15) << "both times are on the event clock";
}

TEST_F(TriggerIntegrationTest, TypingDuringTheHoldInterferes)
{
    auto input = makeInput();
    ModifierTrigger trigger(*input, clock);
    std::vector<ModifierTrigger::Event::Kind> kinds;
    trigger.chord = ModifierChord::rightOption();
    trigger.handler = [&](ModifierTrigger::Event event) { kinds.push_back(event.kind); };
    trigger.start();

    keyboard.press("RALT");
    ASSERT_TRUE(waitUntil([&] { return !kinds.empty(); }, 5s));
    keyboard.tap("AC01");
    ASSERT_TRUE(waitUntil([&] { return kinds.size() >= 2; }, 5s));
    keyboard.release("RALT");
    ASSERT_TRUE(waitUntil([&] { return kinds.size() >= 3; }, 5s));
    using Kind = ModifierTrigger::Event::Kind;
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::pressed, Kind::interfered, Kind::released}));
}

class HotKeyIntegrationTest : public TriggerIntegrationTest {
protected:
    void SetUp() override
    {
        TriggerIntegrationTest::SetUp();
        if (IsSkipped())
            return;
        input = makeInput();
        hotKeys = std::make_unique<HotKeys>(*input);
    }
    void TearDown() override
    {
        if (hotKeys)
            hotKeys->unregisterAll();
    }

    // Ctrl+F12 as the trigger.
    void registerToggle()
    {
        hotKeys->registerHotKey(
            HotKey::toggle, 0x6F, KeyShortcut::controlMask, [this](double) { ++presses; }, [this](double) { ++releases; });
    }
    void strokeToggle(std::chrono::milliseconds held)
    {
        keyboard.press("LCTL");
        keyboard.press("FK12");
        runFor(held);
        keyboard.release("FK12");
        keyboard.release("LCTL");
    }

    std::unique_ptr<X11InputService> input;
    std::unique_ptr<HotKeys> hotKeys;
    int presses = 0;
    int releases = 0;
};

TEST_F(HotKeyIntegrationTest, ShortcutHeldOverASecondGivesOnePressAndOneRelease)
{
    registerToggle();
    strokeToggle(1200ms);
    ASSERT_TRUE(waitUntil([&] { return releases == 1; }, 5s));
    runFor(200ms);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
}

TEST_F(HotKeyIntegrationTest, HeldShortcutLeavesTheKeyboardFreeForOthers)
{
    registerToggle();
    keyboard.press("LCTL");
    keyboard.press("FK12");
    ASSERT_TRUE(waitUntil([&] { return presses == 1; }, 5s));
    EXPECT_TRUE(keyboard.canGrabKeyboard());
    keyboard.release("FK12");
    keyboard.release("LCTL");
    ASSERT_TRUE(waitUntil([&] { return releases == 1; }, 5s));
    runFor(200ms);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);
}

TEST_F(HotKeyIntegrationTest, ShortcutFiresWithNumLockAndCapsLockOn)
{
    registerToggle();
    for (const char* lock : {"NMLK", "CAPS"}) {
        SCOPED_TRACE(lock);
        keyboard.tap(lock);
        strokeToggle(50ms);
        keyboard.tap(lock);
    }
    EXPECT_TRUE(waitUntil([&] { return releases == 2; }, 5s));
    EXPECT_EQ(presses, 2);
}

TEST_F(HotKeyIntegrationTest, CombinationGrabbedByAnotherClientMayBeInUse)
{
    XTestClient other;
    ASSERT_TRUE(other.grab("FK11", XCB_MOD_MASK_CONTROL));
    EXPECT_TRUE(input->isUsedBySystem(0x67, KeyShortcut::controlMask));
    EXPECT_FALSE(input->isUsedBySystem(0x6F, KeyShortcut::controlMask));
    try {
        hotKeys->registerHotKey(HotKey::toggle, 0x67, KeyShortcut::controlMask, nullptr, nullptr);
        ADD_FAILURE() << "registered a combination another client holds";
    } catch (const MurvelError& error) {
        EXPECT_EQ(error.errorDescription(),
                  QString("This shortcut may be in use by another app. Try again or choose a different one."));
    }
    EXPECT_FALSE(hotKeys->isRegistered(HotKey::toggle));
    EXPECT_TRUE(other.grab("FK11", XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK))
        << "variants granted before the refusal were given back";
}

// (Alt+Escape belongs to the window manager of the test desktop.)
TEST_F(HotKeyIntegrationTest, EscapeCancelsWithTheHeldModifiersAndAlone)
{
    int cancels = 0;
    hotKeys->beginCancellation([&] { ++cancels; });
    keyboard.press("RCTL");
    waitForModifiers(*input, ModifierFlag::rightControl);
    keyboard.tap("ESC");
    ASSERT_TRUE(waitUntil([&] { return cancels == 1; }, 5s));
    keyboard.release("RCTL");
    waitForModifiers(*input, 0);
    keyboard.tap("ESC");
    ASSERT_TRUE(waitUntil([&] { return cancels == 2; }, 5s));

    hotKeys->endCancellation();
    keyboard.tap("ESC");
    runFor(200ms);
    EXPECT_EQ(cancels, 2);
}

// Escape pressed to cancel, whether grabbed or watched because another program holds it with the held
// modifier, is no other input: a trigger held at the time must not read it as a key typed during its hold.
TEST_F(HotKeyIntegrationTest, EscapeThatCancelsIsNoOtherInput)
{
    for (const bool heldByAnother : {false, true}) {
        SCOPED_TRACE(heldByAnother ? "Ctrl+Escape held by another program" : "Ctrl+Escape grabbed");
        XTestClient other;
        if (heldByAnother)
            ASSERT_TRUE(other.grab("ESC", XCB_MOD_MASK_CONTROL));
        keyboard.press("RCTL");
        waitForModifiers(*input, ModifierFlag::rightControl);
        int cancels = 0;
        hotKeys->beginCancellation([&] { ++cancels; });

        const quint32 before = input->inputCount();
        keyboard.tap("ESC");
        // The server tells of the key going down before it hands over the grabbed press.
        ASSERT_TRUE(waitUntil([&] { return cancels == 1; }, 5s));
        EXPECT_EQ(input->inputCount(), before) << "Escape counted as other input";
        keyboard.tap("AC01");
        EXPECT_TRUE(waitUntil([&] { return input->inputCount() == before + 1; }, 5s)) << "a letter is other input";

        hotKeys->endCancellation();
        keyboard.release("RCTL");
        waitForModifiers(*input, 0);
    }
}

class AltGrIntegrationTest : public HotKeyIntegrationTest {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            setLayout("de");
        HotKeyIntegrationTest::SetUp();
    }
    void TearDown() override
    {
        HotKeyIntegrationTest::TearDown();
        if (!qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            setLayout("us");
    }
};

TEST_F(AltGrIntegrationTest, RightAltActingAsAltGrIsStillRightAlt)
{
    ModifierTrigger trigger(*input, clock);
    int chordPresses = 0;
    trigger.chord = ModifierChord::rightOption();
    trigger.handler = [&](ModifierTrigger::Event event) {
        chordPresses += event.kind == ModifierTrigger::Event::Kind::pressed;
    };
    trigger.start();
    int cancels = 0;
    hotKeys->beginCancellation([&] { ++cancels; });

    keyboard.press("RALT");
    ASSERT_TRUE(waitUntil([&] { return chordPresses == 1; }, 5s));
    keyboard.tap("ESC");
    EXPECT_TRUE(waitUntil([&] { return cancels == 1; }, 5s)) << "AltGr+Escape cancels";
    keyboard.release("RALT");
    trigger.stop();
    settle();
}

TEST(InputServiceSession, WithoutADisplayTheServiceSaysWhy)
{
    if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
        GTEST_SKIP() << "needs scripts/with-test-env.sh";
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    X11InputService input;
    qputenv("DISPLAY", display);
    ASSERT_TRUE(input.unavailableReason());
    EXPECT_TRUE(input.unavailableReason()->contains("X11 session"));
    EXPECT_FALSE(input.addModifierMonitor([](quint64, double) {}));
    EXPECT_EQ(input.grabHotKey(1, 49, 0), InputService::GrabAnswer::refused);
    HotKeys hotKeys(input);
    EXPECT_THROW(hotKeys.registerHotKey(HotKey::toggle, 49, KeyShortcut::optionMask, nullptr, nullptr), MurvelError);
}

} // namespace
} // namespace murvel::test
