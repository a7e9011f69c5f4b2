#include "common/MurvelError.h"
#include "fakes/FakeInputService.h"
#include "shortcuts/HotKeys.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

constexpr quint32 toggleId = quint32(HotKey::toggle);
constexpr quint32 cancelId = quint32(HotKey::cancel);
constexpr quint32 option = KeyShortcut::optionMask;
constexpr quint32 control = KeyShortcut::controlMask;
const FakeInputService::Combination optionSpace{KeyShortcut::spaceKeyCode, option};

class HotKeysTest : public ::testing::Test {
protected:
    HotKeys::Action record(const char* name)
    {
        return [this, name](double time) { calls.push_back(QStringLiteral("%1@%2").arg(name).arg(time)); };
    }

    QString registerError(HotKey key, FakeInputService::Combination combination)
    {
        try {
            hotKeys.registerHotKey(key, combination.first, combination.second, record("pressed"), record("released"));
        } catch (const MurvelError& error) {
            return error.errorDescription();
        }
        return {};
    }

    FakeInputService input;
    HotKeys hotKeys{input};
    QStringList calls;
};

TEST_F(HotKeysTest, RegisteredKeyCallsItsActionsWithTheEventTime)
{
    EXPECT_EQ(registerError(HotKey::toggle, optionSpace), QString());
    EXPECT_EQ(input.grabbed(toggleId), optionSpace);
    input.strokeHotKey(optionSpace, false, 5.25);
    input.strokeHotKey(optionSpace, true, 6.5);
    EXPECT_EQ(calls, (QStringList{"pressed@5.25", "released@6.5"}));
}

TEST_F(HotKeysTest, RegisteringAgainKeepsTheCombinationAndReplacesTheActions)
{
    hotKeys.registerHotKey(HotKey::toggle, 49, option, record("first"), record("first-up"));
    hotKeys.registerHotKey(HotKey::toggle, 0, control, record("second"), record("second-up"));
    EXPECT_EQ(input.grabbed(toggleId), optionSpace);
    input.strokeHotKey(optionSpace, false, 1);
    EXPECT_EQ(calls, QStringList{"second@1"});
}

TEST_F(HotKeysTest, CombinationHeldElsewhereIsRefusedAsMaybeInUse)
{
    const QString inUse = "This shortcut may be in use by another app. Try again or choose a different one.";
    input.takenBySystem.insert(optionSpace);
    EXPECT_EQ(registerError(HotKey::toggle, optionSpace), inUse);
    EXPECT_FALSE(hotKeys.isRegistered(HotKey::toggle));

    input.takenBySystem.clear();
    EXPECT_EQ(registerError(HotKey::toggle, optionSpace), QString()) << "a later attempt registers it";
    EXPECT_EQ(registerError(HotKey::cancel, optionSpace), inUse) << "exclusive inside the process too";
    EXPECT_EQ(input.grabbed(toggleId), optionSpace);
}

TEST_F(HotKeysTest, WithoutAnX11SessionRegisteringNamesTheReason)
{
    input.unavailable = QStringLiteral("no X11");
    EXPECT_EQ(registerError(HotKey::toggle, optionSpace), QStringLiteral("no X11"));
    EXPECT_FALSE(input.hasHotKeyHandler());
}

TEST_F(HotKeysTest, EventsForUnknownIdentifiersCallNothing)
{
    hotKeys.registerHotKey(HotKey::toggle, 49, option, record("pressed"), record("released"));
    EXPECT_FALSE(hotKeys.handleHotKeyEvent(3, false, 1));
    EXPECT_FALSE(hotKeys.handleHotKeyEvent(0, false, 1));
    EXPECT_TRUE(hotKeys.handleHotKeyEvent(cancelId, false, 1)) << "a known key without actions is still handled";
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(HotKeysTest, UnregisterAllReleasesEverythingAndStopsListening)
{
    hotKeys.registerHotKey(HotKey::toggle, 49, option, record("pressed"), record("released"));
    hotKeys.beginCancellation([] {});
    hotKeys.unregisterAll();
    EXPECT_FALSE(input.grabbed(toggleId));
    EXPECT_FALSE(input.grabbed(cancelId));
    EXPECT_FALSE(input.hasHotKeyHandler());
    EXPECT_EQ(input.monitorCount(), 0);
    hotKeys.unregister(HotKey::toggle);
}

TEST_F(HotKeysTest, EscapeFollowsTheHeldModifiers)
{
    int cancels = 0;
    input.setModifiers(ModifierFlag::rightOption, 1);
    hotKeys.beginCancellation([&] { ++cancels; });
    EXPECT_EQ(input.grabbed(cancelId), (FakeInputService::Combination{53, option}));
    EXPECT_TRUE(input.strokeHotKey({53, option}, false, 2));
    EXPECT_EQ(cancels, 1);

    input.setModifiers(0, 3);
    EXPECT_EQ(input.grabbed(cancelId), (FakeInputService::Combination{53, 0}));
    EXPECT_FALSE(input.strokeHotKey({53, option}, false, 4));
    input.strokeHotKey({53, 0}, true, 4);
    EXPECT_EQ(cancels, 1) << "the release does nothing";
    input.strokeHotKey({53, 0}, false, 5);
    EXPECT_EQ(cancels, 2) << "each press cancels";

    hotKeys.endCancellation();
    EXPECT_FALSE(input.grabbed(cancelId));
    EXPECT_EQ(input.monitorCount(), 0);
    input.setModifiers(ModifierFlag::leftShift, 6);
    EXPECT_FALSE(input.grabbed(cancelId)) << "modifier changes no longer register Escape";
}

TEST_F(HotKeysTest, ActionThatEndsCancellationRunsToItsEnd)
{
    int cancels = 0;
    hotKeys.beginCancellation([&] {
        hotKeys.endCancellation();
        ++cancels;
    });
    input.strokeHotKey({53, 0}, false, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(input.grabbed(cancelId));
}

TEST_F(HotKeysTest, EscapeThatAnotherProgramHoldsStillCancelsAndIsGrabbedAgainAtTheNextModifierChange)
{
    // Window managers bind Alt+Escape, so Escape cannot be grabbed while an Alt trigger is held.
    int cancels = 0;
    input.takenBySystem.insert({53, option});
    input.setModifiers(ModifierFlag::rightOption, 1);
    hotKeys.beginCancellation([&] { ++cancels; });
    EXPECT_FALSE(input.grabbed(cancelId));
    input.pressKey(53, 2);
    EXPECT_EQ(cancels, 1);

    input.setModifiers(0, 3);
    EXPECT_EQ(input.grabbed(cancelId), (FakeInputService::Combination{53, 0}));
    EXPECT_EQ(input.keyMonitorCount(), 0) << "a grabbed Escape must not cancel twice";

    input.setModifiers(ModifierFlag::rightOption, 4);
    hotKeys.endCancellation();
    EXPECT_EQ(input.keyMonitorCount(), 0);
    input.pressKey(53, 5);
    EXPECT_EQ(cancels, 1);
}

TEST_F(HotKeysTest, EndingCancellationThatNeverBeganIsHarmless)
{
    hotKeys.registerHotKey(HotKey::toggle, 49, option, record("pressed"), record("released"));
    hotKeys.endCancellation();
    EXPECT_EQ(input.grabbed(toggleId), optionSpace);
}

// However the window system answers the Escape grab, each press cancels once, and ending cancellation
// leaves neither a grab nor a watch behind. An unanswered grab may turn out ours or another program's.
struct EscapeGrabCase {
    const char* name;
    bool takenBySystem;
    bool unanswered;
    bool pressReachesGrab; // whether the press comes as a hot key as well as to the key watch
    bool grabbed;
    bool watched;
};
void PrintTo(const EscapeGrabCase& c, std::ostream* out) { *out << c.name; }

class EscapeGrabAnswers : public HotKeysTest, public ::testing::WithParamInterface<EscapeGrabCase> {};

TEST_P(EscapeGrabAnswers, EachPressCancelsOnceAndNothingIsLeftBehind)
{
    const EscapeGrabCase& c = GetParam();
    const FakeInputService::Combination escape{KeyShortcut::escapeKeyCode, 0};
    if (c.takenBySystem)
        input.takenBySystem.insert(escape);
    if (c.unanswered)
        input.unanswered.insert(escape);
    int cancels = 0;
    hotKeys.beginCancellation([&] { ++cancels; });
    EXPECT_EQ(input.grabbed(cancelId).has_value(), c.grabbed);
    EXPECT_EQ(input.keyMonitorCount(), c.watched ? 1 : 0);

    for (const double time : {1.0, 2.0}) {
        if (c.pressReachesGrab)
            EXPECT_TRUE(input.strokeHotKey(escape, false, time));
        input.pressKey(KeyShortcut::escapeKeyCode, time);
    }
    EXPECT_EQ(cancels, 2);

    hotKeys.endCancellation();
    EXPECT_FALSE(input.grabbed(cancelId)) << "a grab nobody releases";
    EXPECT_EQ(input.keyMonitorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EscapeGrabAnswers,
    ::testing::Values(EscapeGrabCase{"granted", false, false, true, true, false},
                      EscapeGrabCase{"refused", true, false, false, false, true},
                      EscapeGrabCase{"unansweredAndOurs", false, true, true, true, true},
                      EscapeGrabCase{"unansweredAndAnotherProgramsAfterAll", true, true, false, true, true}),
    [](const ::testing::TestParamInfo<EscapeGrabCase>& info) { return std::string(info.param.name); });

TEST_F(HotKeysTest, AnUnansweredGrabIsRegisteredAndGivenBack)
{
    input.unanswered.insert(optionSpace);
    EXPECT_EQ(registerError(HotKey::toggle, optionSpace), QString());
    EXPECT_TRUE(hotKeys.isRegistered(HotKey::toggle));
    hotKeys.unregister(HotKey::toggle);
    EXPECT_FALSE(input.grabbed(toggleId));
}

} // namespace
} // namespace murvel::test
