#include "fakes/FakeClock.h"
#include "fakes/FakeInputService.h"
#include "shortcuts/ModifierTrigger.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Kind = ModifierTrigger::Event::Kind;
using Events = std::vector<ModifierTrigger::Event>;

constexpr quint64 rightOption = ModifierFlag::rightOption;
constexpr quint64 leftOption = ModifierFlag::leftOption;
constexpr quint64 leftControl = ModifierFlag::leftControl;
constexpr quint64 leftShift = ModifierFlag::leftShift;

ModifierTrigger::Event pressed(double at) { return {Kind::pressed, at}; }
ModifierTrigger::Event released(double at) { return {Kind::released, at}; }
ModifierTrigger::Event interfered(double at) { return {Kind::interfered, at}; }

class ModifierTriggerTest : public ::testing::Test {
protected:
    ModifierTriggerTest()
    {
        trigger.chord = ModifierChord::rightOption();
        trigger.handler = [this](ModifierTrigger::Event event) { events.push_back(event); };
        trigger.start();
    }
    // A watch still sleeping ends while the clock is there.
    ~ModifierTriggerTest() override
    {
        trigger.stop();
        settle();
    }

    // Holds exactly `keys` from `at` seconds on the event clock; the fake clock does not move.
    void hold(quint64 keys, double at)
    {
        input.setModifiers(keys, at);
        settle();
    }

    FakeInputService input;
    FakeClock clock;
    ModifierTrigger trigger{input, clock};
    Events events;
};

TEST_F(ModifierTriggerTest, ChordHeldAloneFiresAfter150msWithTheTimeItWentDown)
{
    hold(rightOption, 10.0);
    clock.advance(149ms);
    EXPECT_TRUE(events.empty());
    clock.advance(1ms);
    EXPECT_EQ(events, Events{pressed(10.0)});

    clock.advance(2s);
    hold(0, 12.5);
    EXPECT_EQ(events, (Events{pressed(10.0), released(12.5)}));
    EXPECT_EQ(clock.sleeperCount(), 0) << "nothing polls once the chord is over";
}

TEST_F(ModifierTriggerTest, TapShorterThanTheWatchReportsPressAndReleaseTogether)
{
    hold(rightOption, 10.0);
    clock.advance(80ms);
    EXPECT_TRUE(events.empty());
    hold(0, 10.08);
    EXPECT_EQ(events, (Events{pressed(10.0), released(10.08)}));
    clock.advance(1s);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(ModifierTriggerTest, KeyTypedBeforeTheChordFiresVoidsTheWholeSequence)
{
    for (bool releaseBeforeWatchEnds : {false, true}) {
        SCOPED_TRACE(releaseBeforeWatchEnds);
        events.clear();
        hold(rightOption, 10.0);
        clock.advance(50ms);
        input.otherInput(10.05);
        if (!releaseBeforeWatchEnds)
            clock.advance(500ms);
        hold(0, 11.0);
        clock.advance(500ms);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(ModifierTriggerTest, KeyTypedDuringAFiredHoldInterferesOnceWithTheKeyTime)
{
    hold(rightOption, 10.0);
    clock.advance(150ms);
    input.otherInput(10.2);
    clock.advance(50ms);
    EXPECT_EQ(events, (Events{pressed(10.0), interfered(10.2)}));

    input.otherInput(10.3);
    clock.advance(100ms);
    hold(0, 10.5);
    EXPECT_EQ(events, (Events{pressed(10.0), interfered(10.2), released(10.5)}));
}

TEST_F(ModifierTriggerTest, KeyTypedJustBeforeTheReleaseIsReportedBeforeTheRelease)
{
    hold(rightOption, 10.0);
    clock.advance(150ms);
    input.otherInput(10.17);
    hold(0, 10.18);
    EXPECT_EQ(events, (Events{pressed(10.0), interfered(10.17), released(10.18)}));
}

TEST_F(ModifierTriggerTest, ModifierAddedAfterFiringInterferesWithTheTimeOfThatChange)
{
    hold(rightOption, 10.0);
    clock.advance(150ms);
    hold(rightOption | leftShift, 10.3);
    EXPECT_EQ(events, (Events{pressed(10.0), interfered(10.3)}));
    hold(rightOption, 10.4);
    hold(0, 10.6);
    EXPECT_EQ(events, (Events{pressed(10.0), interfered(10.3), released(10.6)}));
}

TEST_F(ModifierTriggerTest, ForeignModifierBlocksUntilEveryModifierIsUp)
{
    hold(leftOption, 10.0);
    hold(leftOption | rightOption, 10.1);
    clock.advance(1s);
    hold(rightOption, 11.2);
    clock.advance(1s);
    hold(0, 12.3);
    EXPECT_TRUE(events.empty());

    hold(rightOption, 13.0);
    clock.advance(150ms);
    EXPECT_EQ(events, Events{pressed(13.0)});
}

TEST_F(ModifierTriggerTest, MultiKeyChordFiresAfterTheLastKeyAndEndsWhenOneGoesUp)
{
    trigger.chord = ModifierChord{leftControl | leftOption};
    hold(leftControl, 10.0);
    clock.advance(300ms);
    hold(leftControl | leftOption, 10.3);
    clock.advance(149ms);
    EXPECT_TRUE(events.empty());
    clock.advance(1ms);
    EXPECT_EQ(events, Events{pressed(10.3)});
    hold(leftOption, 11.0);
    EXPECT_EQ(events, (Events{pressed(10.3), released(11.0)}));
    hold(0, 11.1);
    EXPECT_EQ(events.size(), 2u) << "the release is reported once";
}

TEST_F(ModifierTriggerTest, ChordKeyLiftedBeforeFiringEndsItAsATap)
{
    trigger.chord = ModifierChord{leftControl | leftOption};
    hold(leftControl | leftOption, 10.0);
    clock.advance(100ms);
    hold(leftControl, 10.1);
    EXPECT_EQ(events, (Events{pressed(10.0), released(10.1)}));
    hold(leftControl | leftOption, 10.2);
    clock.advance(1s);
    EXPECT_EQ(events.size(), 2u) << "blocked until every modifier is up";
}

TEST_F(ModifierTriggerTest, ClickWhileTheChordIsBuiltVoidsTheSequence)
{
    trigger.chord = ModifierChord{leftControl | leftOption};
    hold(leftControl, 10.0);
    input.otherInput(10.1);
    hold(leftControl | leftOption, 10.2);
    clock.advance(1s);
    hold(0, 11.5);
    EXPECT_TRUE(events.empty());
}

TEST_F(ModifierTriggerTest, RearmWhileAModifierIsHeldBlocksUntilAllAreUp)
{
    hold(leftShift, 10.0);
    trigger.rearm();
    hold(leftShift | rightOption, 10.1);
    hold(rightOption, 10.2);
    clock.advance(1s);
    hold(0, 11.3);
    EXPECT_TRUE(events.empty());

    hold(rightOption, 12.0);
    clock.advance(150ms);
    EXPECT_EQ(events, Events{pressed(12.0)});
}

TEST_F(ModifierTriggerTest, RearmWithNothingHeldLeavesTheTriggerReady)
{
    trigger.rearm();
    hold(rightOption, 10.0);
    clock.advance(150ms);
    EXPECT_EQ(events, Events{pressed(10.0)});
}

TEST_F(ModifierTriggerTest, NoChordOrStoppedMonitorReportsNothing)
{
    trigger.chord.reset();
    hold(rightOption, 10.0);
    clock.advance(1s);
    hold(0, 11.0);
    EXPECT_TRUE(events.empty());

    trigger.chord = ModifierChord::rightOption();
    trigger.stop();
    EXPECT_EQ(input.monitorCount(), 0);
    hold(rightOption, 12.0);
    clock.advance(1s);
    hold(0, 13.0);
    EXPECT_TRUE(events.empty());
}

TEST_F(ModifierTriggerTest, StopDuringAHoldEndsTheWatch)
{
    hold(rightOption, 10.0);
    clock.advance(150ms);
    trigger.stop();
    settle();
    EXPECT_EQ(clock.sleeperCount(), 0);
    input.otherInput(10.5);
    clock.advance(1s);
    EXPECT_EQ(events, Events{pressed(10.0)});
}

TEST_F(ModifierTriggerTest, StartReplacesTheMonitorInsteadOfAddingOne)
{
    trigger.start();
    EXPECT_EQ(input.monitorCount(), 1);
    hold(rightOption, 10.0);
    hold(0, 10.1);
    EXPECT_EQ(events, (Events{pressed(10.0), released(10.1)}));
}

TEST(ModifierChord, DescriptionNamesTheKeysInTableOrder)
{
    const struct {
        quint64 raw;
        const char* text;
    } cases[] = {
        {0x40, "Right Alt"},
        {0x41, "Ctrl+Right Alt"},
        {0x207F, "Ctrl+Right Ctrl+Alt+Right Alt+Shift+Right Shift+Super+Right Super"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModifierChord{c.raw}.description(), QString::fromUtf8(c.text)) << c.raw;
}

TEST(ModifierChord, MaskKeepsOnlyModifierKeyBits)
{
    EXPECT_EQ(ModifierChord::allMask(), 0x207Fu);
    EXPECT_EQ(ModifierChord::fromRawValue(0x1E0040).rawValue, 0x40u);
    EXPECT_EQ(ModifierChord::rightOption().rawValue, 0x40u);
}

} // namespace
} // namespace murvel::test
