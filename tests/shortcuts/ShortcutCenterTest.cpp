#include "fakes/FakeClock.h"
#include "fakes/FakeInputService.h"
#include "fakes/MemorySettings.h"
#include "shortcuts/HotKeys.h"
#include "shortcuts/ModifierTrigger.h"
#include "shortcuts/ShortcutCenter.h"
#include "support/EventLoop.h"

#include <deque>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using PressResult = ShortcutCenter::PressResult;

const KeyShortcut optionSpace{KeyShortcut::spaceKeyCode, KeyShortcut::optionMask};
const FakeInputService::Combination optionSpaceKeys{optionSpace.carbonKeyCode, optionSpace.carbonModifiers};
constexpr quint32 toggleId = quint32(HotKey::toggle);

// Stands in for the dictation: `answers` are what it says to successive presses.
struct DictationDouble {
    void connect(ShortcutCenter& center)
    {
        center.pressed = [this] {
            ++presses;
            const PressResult answer = answers.empty() ? PressResult::ignored : answers.front();
            if (!answers.empty())
                answers.pop_front();
            return answer;
        };
        center.finish = [this] { ++finishes; };
        center.interfered = [this](double held) { interferences.push_back(held); };
    }

    std::deque<PressResult> answers;
    int presses = 0;
    int finishes = 0;
    std::vector<double> interferences;
};

void countSignals(ShortcutCenter& center, void (ShortcutCenter::*signal)(), int& counter)
{
    QObject::connect(&center, signal, &center, [&counter] { ++counter; });
}

// The centre with a key-shortcut trigger.
class ShortcutCenterTest : public ::testing::Test, public DictationDouble {
protected:
    static MemorySettings& withKeysTrigger(MemorySettings& settings)
    {
        HotKeys::setSavedTrigger(settings, DictationTrigger::keys(optionSpace));
        return settings;
    }

    ShortcutCenterTest()
    {
        connect(center);
        center.apply();
    }

    void stroke(double down, double up)
    {
        input.strokeHotKey(optionSpaceKeys, false, down);
        input.strokeHotKey(optionSpaceKeys, true, up);
    }

    MemorySettings settings;
    FakeInputService input;
    FakeClock clock;
    HotKeys hotKeys{input};
    ShortcutCenter center{hotKeys, clock, withKeysTrigger(settings)};
};

TEST_F(ShortcutCenterTest, ReleaseFinishesHoldsOfAtLeastPointFourSecondsAndSecondPresses)
{
    const struct {
        const char* name;
        PressResult answer;
        double down, up;
        int finishes;
    } cases[] = {
        {"hold of exactly 0.4 s", PressResult::started, 1000.0, 1000.4, 1},
        {"long hold", PressResult::started, 7.25, 9.0, 1},
        {"tap of 0.3 s", PressResult::started, 7.0, 7.3, 0},
        {"just under 0.4 s", PressResult::started, 7.0, 7.399, 0},
        {"short second press", PressResult::finishOnRelease, 7.0, 7.1, 1},
        {"ignored long hold", PressResult::ignored, 7.0, 9.0, 0},
    };
    for (const auto& c : cases) {
        finishes = 0;
        answers = {c.answer};
        stroke(c.down, c.up);
        EXPECT_EQ(finishes, c.finishes) << c.name;
        EXPECT_FALSE(center.press()) << c.name;
    }
}

TEST_F(ShortcutCenterTest, TapStartsAndTheNextTapFinishes)
{
    answers = {PressResult::started, PressResult::finishOnRelease};
    stroke(1.0, 1.1);
    EXPECT_EQ(finishes, 0);
    stroke(3.0, 3.05);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(presses, 2);
}

TEST_F(ShortcutCenterTest, PressIsKeptWithItsAnswerWhileHeld)
{
    int pressChanges = 0;
    countSignals(center, &ShortcutCenter::pressChanged, pressChanges);
    answers = {PressResult::started, PressResult::finishOnRelease};
    input.strokeHotKey(optionSpaceKeys, false, 2.0);
    EXPECT_EQ(center.press(), (ShortcutCenter::Press{2.0, PressResult::started}));
    EXPECT_TRUE(center.isHolding());
    input.strokeHotKey(optionSpaceKeys, true, 2.1);
    EXPECT_FALSE(center.isHolding());
    input.strokeHotKey(optionSpaceKeys, false, 3.0);
    EXPECT_FALSE(center.isHolding()) << "a finishing press is not the hold that started the dictation";
    EXPECT_EQ(pressChanges, 3);
    center.clearPress();
    input.strokeHotKey(optionSpaceKeys, true, 3.5);
    EXPECT_EQ(finishes, 0) << "a cleared press has no release";
}

TEST_F(ShortcutCenterTest, FailedRegistrationHidesTheTriggerUntilAChordIsApplied)
{
    input.takenBySystem.insert(optionSpaceKeys);
    center.apply();
    EXPECT_EQ(center.error(),
              QString("This shortcut may be in use by another app. Try again or choose a different one."));
    EXPECT_EQ(center.triggerDescription(), std::nullopt);

    center.setTrigger(DictationTrigger::modifiers(ModifierChord::rightOption()));
    center.apply();
    EXPECT_EQ(center.error(), std::nullopt);
    EXPECT_EQ(center.triggerDescription(), QString("Right Alt"));
}

TEST_F(ShortcutCenterTest, DescriptionOfAKeyShortcut)
{
    EXPECT_EQ(center.triggerDescription(), QString("Alt+Space"));
    center.setTrigger(std::nullopt);
    EXPECT_EQ(center.triggerDescription(), std::nullopt);
}

TEST_F(ShortcutCenterTest, NoTriggerOnlyRemovesTheOldRegistration)
{
    center.setTrigger(std::nullopt);
    center.apply();
    EXPECT_FALSE(input.grabbed(toggleId));
    center.modifierTrigger().start();
    input.setModifiers(ModifierFlag::rightOption, 1.0);
    clock.advance(1s);
    input.setModifiers(0, 2.0);
    EXPECT_EQ(presses, 0);
}

TEST_F(ShortcutCenterTest, SuspendingSwitchesTriggersOffAndResumingRestoresThem)
{
    answers = {PressResult::started};
    input.strokeHotKey(optionSpaceKeys, false, 1.0);
    center.setSuspended(true);
    EXPECT_FALSE(center.press());
    EXPECT_FALSE(input.grabbed(toggleId));
    EXPECT_EQ(center.trigger(), DictationTrigger::keys(optionSpace));
    center.setSuspended(false);
    EXPECT_EQ(input.grabbed(toggleId), optionSpaceKeys);
}

TEST_F(ShortcutCenterTest, StopReleasesHotKeysAndModifierMonitor)
{
    center.modifierTrigger().start();
    hotKeys.beginCancellation([] {});
    center.stop();
    EXPECT_FALSE(input.grabbed(toggleId));
    EXPECT_FALSE(input.hasHotKeyHandler());
    EXPECT_EQ(input.monitorCount(), 0);
}

TEST_F(ShortcutCenterTest, AssigningAnEqualTriggerDoesNotNotify)
{
    int changes = 0;
    countSignals(center, &ShortcutCenter::triggerChanged, changes);
    center.setTrigger(DictationTrigger::keys(optionSpace));
    EXPECT_EQ(changes, 0);
    center.setTrigger(DictationTrigger::keys(KeyShortcut{0, KeyShortcut::controlMask}));
    EXPECT_EQ(changes, 1);
}

// The centre with nothing stored: the default trigger, Right Option.
class ShortcutCenterChordTest : public ::testing::Test, public DictationDouble {
protected:
    ShortcutCenterChordTest()
    {
        connect(center);
        center.modifierTrigger().start();
        center.apply();
    }
    // A watch still sleeping ends while the clock is there.
    ~ShortcutCenterChordTest() override
    {
        center.stop();
        settle();
    }

    void hold(quint64 keys, double at)
    {
        input.setModifiers(keys, at);
        settle();
    }

    MemorySettings settings;
    FakeInputService input;
    FakeClock clock;
    HotKeys hotKeys{input};
    ShortcutCenter center{hotKeys, clock, settings};
};

TEST_F(ShortcutCenterChordTest, TapsUnderTheWatchStartAndFinish)
{
    ASSERT_EQ(center.trigger(), HotKeys::defaultTrigger());
    answers = {PressResult::started, PressResult::finishOnRelease};
    hold(ModifierFlag::rightOption, 1.0);
    clock.advance(100ms);
    hold(0, 1.1);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(finishes, 0);
    hold(ModifierFlag::rightOption, 2.0);
    clock.advance(100ms);
    hold(0, 2.1);
    EXPECT_EQ(finishes, 1);
}

TEST_F(ShortcutCenterChordTest, InterferenceReportsTheTimeHeldOrVoidsAFinishingPress)
{
    answers = {PressResult::started};
    hold(ModifierFlag::rightOption, 10.0);
    clock.advance(150ms);
    input.otherInput(10.2);
    clock.advance(50ms);
    ASSERT_EQ(interferences.size(), 1u);
    EXPECT_NEAR(interferences[0], 0.2, 1e-9);
    hold(0, 11.0);
    EXPECT_EQ(finishes, 1) << "the dictation decides what an interfered hold means";

    answers = {PressResult::finishOnRelease};
    hold(ModifierFlag::rightOption, 20.0);
    clock.advance(150ms);
    hold(ModifierFlag::rightOption | ModifierFlag::leftShift, 20.3);
    EXPECT_EQ(center.press(), (ShortcutCenter::Press{20.0, PressResult::ignored}));
    hold(0, 20.5);
    EXPECT_EQ(finishes, 1) << "the dictation keeps recording";
    EXPECT_EQ(interferences.size(), 1u);
}

TEST_F(ShortcutCenterChordTest, AltAndSuperOfTheChordAreMaskedWhileItIsTheTrigger)
{
    // A lone Alt tap opens menu bars: the trigger's Alt must never reach applications as one.
    const struct {
        quint64 chord;
        quint64 masked;
    } cases[] = {
        {ModifierFlag::rightOption, ModifierFlag::rightOption},
        {ModifierFlag::leftControl | ModifierFlag::leftOption, ModifierFlag::leftOption},
        {ModifierFlag::rightCommand, ModifierFlag::rightCommand},
        {ModifierFlag::rightControl, 0},
    };
    for (const auto& c : cases) {
        center.setTrigger(DictationTrigger::modifiers(ModifierChord::fromRawValue(c.chord)));
        center.apply();
        EXPECT_EQ(input.maskedModifiers(), c.masked) << c.chord;
    }
    center.setTrigger(DictationTrigger::keys(optionSpace));
    center.apply();
    EXPECT_EQ(input.maskedModifiers(), 0u) << "a key shortcut masks nothing";
    center.setTrigger(HotKeys::defaultTrigger());
    center.apply();
    center.setSuspended(true);
    EXPECT_EQ(input.maskedModifiers(), 0u) << "a suspended trigger masks nothing";
}

TEST_F(ShortcutCenterChordTest, ApplyingWhileTheChordIsHeldDoesNotFire)
{
    hold(ModifierFlag::rightOption, 1.0);
    center.apply();
    clock.advance(1s);
    hold(0, 2.0);
    EXPECT_EQ(presses, 0);
    hold(ModifierFlag::rightOption, 3.0);
    clock.advance(150ms);
    EXPECT_EQ(presses, 1);
}

} // namespace
} // namespace murvel::test
