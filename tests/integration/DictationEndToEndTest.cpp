#include "dictation/CopyToClipboard.h"
#include "platform/InputService.h"
#include "shortcuts/DictationTrigger.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"
#include "support/ClipboardText.h"
#include "support/DictationDriverProcess.h"
#include "support/EventLoop.h"
#include "support/FocusFixtureProcess.h"
#include "support/XTestClient.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

class DictationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(pasteboard);
    }

    QString clipboardText() { return test::clipboardText(*pasteboard); }

    std::unique_ptr<X11Pasteboard> pasteboard = X11Pasteboard::open();
    XTestClient keyboard;
};

TEST_F(DictationEndToEnd, HeldRightAltDictatesIntoTheFocusedFieldAndEscapeCancels)
{
    ASSERT_TRUE(copyToClipboard(*pasteboard, QStringLiteral("previous words")));

    X11Workspace workspace;
    FocusFixtureProcess fixture;
    fixture.start(workspace);
    if (HasFatalFailure())
        return;
    DictationDriverProcess driver;
    ASSERT_TRUE(driver.printed("ready")) << driver.output().toStdString();

    keyboard.press("RALT");
    ASSERT_TRUE(driver.printed("phase: recording"));
    ASSERT_TRUE(DictationDriverProcess::speak());
    keyboard.release("RALT");

    EXPECT_TRUE(fixture.printed("plain: hello from murvel\n", 20s)) << fixture.output().toStdString();
    EXPECT_TRUE(driver.printed("event: dictation_finished paste_requested")) << driver.output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return clipboardText() == QStringLiteral("previous words"); }, 10s))
        << "the previous clipboard was not put back";

    // A short press leaves the dictation recording; Escape then ends it without pasting.
    keyboard.tap("RALT");
    ASSERT_TRUE(driver.printed("phase: recording", 2));
    ASSERT_TRUE(DictationDriverProcess::speak());
    keyboard.tap("ESC");
    EXPECT_TRUE(driver.printed("event: dictation_finished cancelled")) << driver.output().toStdString();
    EXPECT_FALSE(fixture.printed("plain: hello from murvelhello", 2s)) << "nothing may be pasted after a cancel";
    EXPECT_EQ(clipboardText(), QStringLiteral("previous words"));
}

struct TriggerCase {
    const char* name;
    DictationTrigger trigger;
    const char* key; // the trigger's key, by its XKB name
};
void PrintTo(const TriggerCase& trigger, std::ostream* out) { *out << trigger.name; }

class EscapeCancels : public DictationEndToEnd, public ::testing::WithParamInterface<TriggerCase> {};

// Window managers keep some Escape combinations for themselves (openbox has Alt+Escape), so a grab of
// Escape with the held trigger may be refused; Escape must cancel all the same.
TEST_P(EscapeCancels, WhileTheTriggerIsHeldAndAfterATapStartedTheDictation)
{
    X11Workspace workspace;
    FocusFixtureProcess fixture;
    fixture.start(workspace);
    if (HasFatalFailure())
        return;
    DictationDriverProcess driver({"--trigger", GetParam().trigger.toJson()});
    ASSERT_TRUE(driver.printed("ready")) << driver.output().toStdString();

    keyboard.press(GetParam().key);
    ASSERT_TRUE(driver.printed("phase: recording")) << driver.output().toStdString();
    pause(300ms); // past the tap
    keyboard.tap("ESC");
    EXPECT_TRUE(driver.printed("event: dictation_finished cancelled")) << driver.output().toStdString();
    keyboard.release(GetParam().key);

    keyboard.tap(GetParam().key);
    ASSERT_TRUE(driver.printed("phase: recording", 2)) << driver.output().toStdString();
    keyboard.tap("ESC");
    EXPECT_TRUE(driver.printed("event: dictation_finished cancelled", 2)) << driver.output().toStdString();
    EXPECT_FALSE(driver.output().contains("paste_requested"));
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, EscapeCancels,
    ::testing::Values(
        TriggerCase{"RightAlt", DictationTrigger::modifiers(ModifierChord::rightOption()), "RALT"},
        TriggerCase{"RightCtrl", DictationTrigger::modifiers(ModifierChord::fromRawValue(ModifierFlag::rightControl)), "RCTL"},
        TriggerCase{"F8", DictationTrigger::keys(KeyShortcut{0x64, 0}), "FK08"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace murvel::test
