#include "dictation/InsertionError.h"
#include "support/DictationDriverProcess.h"
#include "support/EventLoop.h"
#include "support/FocusFixtureProcess.h"
#include "support/KeyboardGrabber.h"
#include "support/SelectionOwnerProcess.h"
#include "support/XTestClient.h"

#include "platform/x11/X11Workspace.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

constexpr char kWords[] = "hello from murvel";

// Other programs acting while the user dictates into the focus fixture with Right Alt.
class DictationInterference : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(previousSelections.start());
        fixture.start(workspace);
        if (HasFatalFailure())
            return;
        driver.emplace();
        ASSERT_TRUE(driver->printed("ready")) << driver->output().constData();
    }

    // The phase the driver printed last; it starts idle.
    QByteArray lastPhase()
    {
        const QByteArray output = driver->output();
        const qsizetype at = output.lastIndexOf("phase: ");
        return at < 0 ? QByteArray("idle") : output.mid(at + 7, output.indexOf('\n', at) - at - 7);
    }

    // Waits until the dictation is idle, finishing one that is recording.
    void endDictation()
    {
        ASSERT_TRUE(waitUntil([&] { return lastPhase() == "idle" || lastPhase() == "recording"; }, 30s))
            << driver->output().constData();
        if (lastPhase() == "recording")
            keyboard.tap("RALT");
        ASSERT_TRUE(waitUntil([&] { return lastPhase() == "idle"; }, 30s)) << driver->output().constData();
    }

    // How many times the fixture's field has changed.
    int pastesInTheField() { return int(fixture.output().count("plain: ")); }

    X11Workspace workspace;
    PreviousSelections previousSelections;
    FocusFixtureProcess fixture;
    std::optional<DictationDriverProcess> driver;
    XTestClient keyboard;
};

// A password prompt that takes the keyboard while the user speaks gets the same refusal as secure input
// at the start: nothing pasted into either window, the words in History only, the clipboard untouched.
TEST_F(DictationInterference, KeyboardGrabbedMidRecordingRefusesThePasteAndKeepsTheWordsOffTheClipboard)
{
    keyboard.press("RALT");
    ASSERT_TRUE(driver->printed("phase: recording")) << driver->output().constData();
    ASSERT_TRUE(DictationDriverProcess::speak());
    KeyboardGrabber prompt;
    ASSERT_TRUE(waitUntil([&] { return prompt.grab(); })) << "the prompt never got the keyboard";
    keyboard.release("RALT");

    ASSERT_TRUE(driver->printed("event: dictation_finished insertion_failed")) << driver->output().constData();
    const QString message = InsertionError(InsertionError::secureInput).errorDescription()
                            + QStringLiteral(" Your words weren’t copied. Find them in History.");
    EXPECT_TRUE(driver->output().contains("message: " + message.toUtf8() + '\n')) << driver->output().constData();
    EXPECT_FALSE(driver->output().contains("message: Inserted")) << driver->output().constData();
    EXPECT_TRUE(driver->output().contains(QByteArray("history: ") + kWords + '\n')) << driver->output().constData();
    EXPECT_EQ(prompt.pressesOf(keyboard.key("AB04")), 0) << "the prompt got the paste keystroke";
    EXPECT_FALSE(fixture.output().contains(kWords)) << fixture.output().constData();
    EXPECT_EQ(previousSelections.changedTargets(), QStringList()) << driver->output().constData();
}

// The trigger pressed again while the first dictation finishes is ignored, but it is a held key: the first
// dictation's paste waits for it, and only as long as it is down.
TEST_F(DictationInterference, TriggerPressedAgainWhileTheFirstFinishesDelaysItsPasteUntilReleased)
{
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int ended = driver->finishedDictations();
        const int recordings = int(driver->output().count("phase: recording\n"));
        keyboard.press("RALT");
        ASSERT_TRUE(driver->printed("phase: recording", recordings + 1)) << driver->output().constData();
        ASSERT_TRUE(DictationDriverProcess::speak());
        keyboard.release("RALT");
        ASSERT_TRUE(driver->printed("phase: finishing", recordings + 1)) << driver->output().constData();
        keyboard.press("RALT");
        pause(1500ms);
        keyboard.release("RALT");
        ASSERT_TRUE(waitUntil([&] { return driver->finishedDictations() > ended; }, 30s)) << driver->output().constData();
        endDictation();
    }
    EXPECT_EQ(driver->output().count("event: dictation_finished paste_requested"), 6) << driver->output().constData();
}

// Taps Right Alt about sixty times a second from a client of its own until it goes.
class TriggerSpammer {
public:
    TriggerSpammer()
        : m_thread([this] {
              XTestClient trigger;
              while (!m_stop) {
                  trigger.press("RALT");
                  std::this_thread::sleep_for(5ms);
                  trigger.release("RALT");
                  std::this_thread::sleep_for(10ms);
              }
          })
    {
    }
    ~TriggerSpammer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Right Alt held to dictate, then spammed while the words are pasted, so that Alt goes down at any moment
// of the paste: every dictation reported inserted must have put the words in the field, once.
TEST_F(DictationInterference, TriggerSpamReportsInsertedOnlyForPastesThatArrived)
{
    const auto count = [&](const QByteArray& line) { return int(driver->output().count(line)); };
    const auto pasteAttempts = [&] {
        return count("event: dictation_finished paste_requested") + count("event: dictation_finished insertion_failed");
    };
    for (int dictation = 1; dictation <= 4; ++dictation) {
        endDictation();
        if (HasFatalFailure())
            return;
        const int recordings = count("phase: recording\n");
        keyboard.press("RALT");
        ASSERT_TRUE(driver->printed("phase: recording", recordings + 1)) << driver->output().constData();
        ASSERT_TRUE(DictationDriverProcess::speak());
        keyboard.release("RALT");
        TriggerSpammer spammer;
        EXPECT_TRUE(waitUntil([&] { return pasteAttempts() == dictation; }, 20s)) << driver->output().constData();
    }
    endDictation();

    const QByteArray output = driver->output();
    const int inserted = count("event: dictation_finished paste_requested");
    EXPECT_EQ(count("message: Inserted into"), inserted) << output.constData();
    // Each paste changes the field's text once; other keys change nothing.
    EXPECT_TRUE(waitUntil([&] { return pastesInTheField() >= inserted; }, 10s));
    EXPECT_EQ(pastesInTheField(), inserted) << output.constData() << fixture.output().constData();
}

} // namespace
} // namespace murvel::test
