#include "fakes/FakeClock.h"
#include "fakes/FakeInputService.h"
#include "fakes/MemorySettings.h"
#include "shortcuts/HotKeys.h"
#include "shortcuts/ModifierTrigger.h"
#include "shortcuts/ShortcutCenter.h"
#include "ui/ShortcutRow.h"
#include "ui/TriggerRecorder.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

const KeyShortcut optionSpace{KeyShortcut::spaceKeyCode, KeyShortcut::optionMask};
const FakeInputService::Combination optionSpaceKeys{optionSpace.carbonKeyCode, optionSpace.carbonModifiers};
constexpr quint32 toggleId = quint32(HotKey::toggle);
constexpr quint32 keyA = 0;

class ShortcutRowTest : public ::testing::Test {
protected:
    ShortcutRowTest() { center.apply(); }

    bool chordArmed() { return center.modifierTrigger().chord.has_value(); }

    MemorySettings settings;
    FakeInputService input;
    FakeClock clock;
    HotKeys hotKeys{input};
    ShortcutCenter center{hotKeys, clock, settings};
    ShortcutRow row{center, settings, input};
};

TEST_F(ShortcutRowTest, NoTriggerFiresWhileANewOneIsRecorded)
{
    ASSERT_TRUE(chordArmed());
    row.recorder()->toggleRecording();
    EXPECT_FALSE(chordArmed());
    row.recorder()->stopRecording();
    EXPECT_TRUE(chordArmed());
}

TEST_F(ShortcutRowTest, ARecordedShortcutIsConfiguredStoredAndRegistered)
{
    row.recorder()->toggleRecording();
    row.recorder()->handleKeyDown(KeyShortcut::spaceKeyCode, ModifierFlag::option);
    const auto expected = DictationTrigger::keys(optionSpace);
    EXPECT_EQ(center.trigger(), expected);
    EXPECT_EQ(HotKeys::savedTrigger(settings), expected);
    EXPECT_EQ(input.grabbed(toggleId), optionSpaceKeys);
    EXPECT_FALSE(chordArmed());
    EXPECT_EQ(row.recorder()->trigger(), expected);
}

TEST_F(ShortcutRowTest, ClearingStoresNoTriggerRatherThanTheDefault)
{
    row.recorder()->clear();
    EXPECT_EQ(center.trigger(), std::nullopt);
    EXPECT_EQ(HotKeys::savedTrigger(settings), std::nullopt);
    EXPECT_FALSE(chordArmed());
    EXPECT_FALSE(input.grabbed(toggleId));
    EXPECT_EQ(row.recorder()->trigger(), std::nullopt);
}

TEST_F(ShortcutRowTest, RetryIsOfferedOnlyForTheRegistrationErrorWhichTheRecorderProblemOutranks)
{
    input.takenBySystem.insert(optionSpaceKeys);
    row.save(DictationTrigger::keys(optionSpace));
    ASSERT_TRUE(center.error());
    EXPECT_EQ(row.content().detail, center.error());
    EXPECT_EQ(row.content().tint, Tint::orange);
    EXPECT_TRUE(row.retryButton()->isVisibleTo(&row));

    row.recorder()->toggleRecording();
    row.recorder()->handleKeyDown(keyA, 0);
    ASSERT_TRUE(row.problem());
    EXPECT_EQ(row.content().detail, row.problem());
    row.recorder()->stopRecording();

    input.takenBySystem.clear();
    row.retryButton()->click();
    EXPECT_FALSE(center.error());
    EXPECT_EQ(input.grabbed(toggleId), optionSpaceKeys);
    EXPECT_FALSE(row.retryButton()->isVisibleTo(&row));
    EXPECT_EQ(row.content().detail, row.problem());
}

} // namespace
} // namespace murvel::test
