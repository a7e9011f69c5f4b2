#include "dictation/CopyToClipboard.h"
#include "support/ClipboardText.h"
#include "support/DictationDriverProcess.h"
#include "support/EventLoop.h"
#include "support/FocusFixtureProcess.h"
#include "support/X11Desktop.h"
#include "support/XTestClient.h"

#include <gtest/gtest.h>
#include <functional>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

constexpr char kWords[] = "hello from murvel";
const QByteArray kCopiedNote = "Your words are copied — press Ctrl+V to paste.";

// Dictations into the focus fixture whose destination goes away or takes nothing, with the real X11 and
// AT-SPI layers: the outcome, the message, where the words are, and the clipboard.
class InsertionOutcomes : public ::testing::Test, protected X11Desktop {
public:
    // Holds Right Alt, says the words and lets go.
    void dictate(DictationDriverProcess& driver, const std::function<void()>& whileRecording = {})
    {
        keyboard.press("RALT");
        ASSERT_TRUE(driver.printed("phase: recording")) << driver.output().constData();
        if (whileRecording)
            whileRecording();
        ASSERT_TRUE(DictationDriverProcess::speak());
        keyboard.release("RALT");
    }
    void dictateAndWait(DictationDriverProcess& driver, const std::function<void()>& whileRecording,
                        const QByteArray& line)
    {
        dictate(driver, whileRecording);
        ASSERT_TRUE(driver.printed(line)) << driver.output().constData();
    }
    void press(const char* key) { keyboard.press(key); }

protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(pasteboard);
        ASSERT_TRUE(copyToClipboard(*pasteboard, QStringLiteral("previous words")));
    }

    // The message the dictation ended with, once it has ended.
    QByteArray finalMessage(DictationDriverProcess& driver)
    {
        if (!driver.printed("phase: idle", 1, 30s))
            return {};
        QByteArray message;
        for (const QByteArray& line : driver.output().split('\n'))
            if (line.startsWith("message: "))
                message = line.mid(9);
        return message;
    }

    // The focus of `processID` as the accessibility service answers it, bounded.
    std::optional<AXReply<AccessibleElement>> askFocus(qint64 processID)
    {
        std::optional<AXReply<AccessibleElement>> answer;
        [](Accessibility& accessibility, qint64 processID,
           std::optional<AXReply<AccessibleElement>>& answer) -> QCoro::Task<> {
            answer = co_await accessibility.focusedElementOfApplication(processID);
        }(accessibility, processID, answer);
        waitUntil([&] { return answer.has_value(); }, 10s);
        return answer;
    }

    XTestClient keyboard;
};

// The library hands over the focus events of a quitting application in the middle of other questions;
// the thread that asks them must come out of it working, every time.
TEST_F(InsertionOutcomes, FocusQuestionsKeepWorkingWhileTheTargetQuits)
{
    for (int round = 0; round < 16; ++round) {
        FocusFixtureProcess fixture;
        fixture.start(workspace);
        if (HasFatalFailure())
            return;
        // Several objects of the fixture are remembered as focused, so each question goes through them.
        fixture.send("focus password");
        fixture.send("focus plain");
        // The fixture's accessibility may come up on the bus a little after its window.
        ASSERT_TRUE(waitUntil([&] {
            const auto before = askFocus(fixture.processID());
            return before && before->status == ax::success && before->value;
        })) << "round " << round << ": no focus found";

        fixture.quit(true);
        do {
            ASSERT_TRUE(askFocus(fixture.processID())) << "round " << round << ": a question was never answered";
        } while (!fixture.hasQuit(0ms));
        EXPECT_TRUE(waitUntil([&] {
            const auto after = askFocus(fixture.processID());
            return after && !after->value;
        })) << "round " << round << ": the focus of an application that has quit";
    }
}

// Shift held after the release keeps the paste waiting while the fixture quits; Shift is let go at a
// different moment of its way out each round, the last time once it has gone. Whatever the moment, the
// dictation ends, and it says "Inserted" only when the fixture took the words; otherwise they are copied.
TEST_F(InsertionOutcomes, TargetQuittingBetweenReleaseAndPasteLeavesTheWordsCopied)
{
    const std::optional<std::chrono::milliseconds> releaseShiftAfter[] = {0ms, 40ms, 150ms, std::nullopt};
    for (const auto& delay : releaseShiftAfter) {
        SCOPED_TRACE(delay ? testing::Message() << "Shift let go " << delay->count() << " ms after the quit"
                           : testing::Message() << "Shift let go once the fixture has quit");
        FocusFixtureProcess fixture;
        fixture.start(workspace);
        if (HasFatalFailure())
            return;
        DictationDriverProcess driver;
        ASSERT_TRUE(driver.printed("ready")) << driver.output().constData();

        dictate(driver);
        keyboard.press("LFSH");
        ASSERT_TRUE(driver.printed("phase: inserting")) << driver.output().constData();
        fixture.quit();
        if (delay)
            pause(*delay);
        else
            ASSERT_TRUE(fixture.hasQuit());
        keyboard.release("LFSH");

        const QByteArray message = finalMessage(driver);
        ASSERT_FALSE(message.isEmpty()) << "the dictation never ended\n" << driver.output().constData();
        ASSERT_TRUE(fixture.hasQuit());
        const bool delivered = fixture.printed(kWords, 0ms);
        EXPECT_EQ(message.startsWith("Inserted into "), delivered) << message.constData();
        if (!delay)
            EXPECT_FALSE(delivered);
        if (!delivered) {
            EXPECT_TRUE(message.endsWith(" " + kCopiedNote)) << message.constData();
            EXPECT_TRUE(driver.printed("event: dictation_finished insertion_failed")) << driver.output().constData();
            EXPECT_EQ(clipboardText(*pasteboard), QString::fromLatin1(kWords));
        }
    }
}

// A target that cannot take the words is no insertion: the words stay on the clipboard, as the message says.
TEST_F(InsertionOutcomes, ATargetThatTakesNoWordsLeavesThemCopied)
{
    const struct {
        const char* name;
        const char* whileRecording; // what the fixture is told
        const char* message;
        const char* event;
    } cases[] = {
        {"field turned read-only", "readonly plain", "No text field to type into was found.", "retained"},
        {"paste never read", "ignore paste", "Couldn’t paste your words.", "insertion_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FocusFixtureProcess fixture;
        fixture.start(workspace);
        if (HasFatalFailure())
            return;
        DictationDriverProcess driver;
        ASSERT_TRUE(driver.printed("ready")) << driver.output().constData();

        dictate(driver, [&] { fixture.send(c.whileRecording); });
        EXPECT_EQ(finalMessage(driver), QByteArray(c.message) + ' ' + kCopiedNote) << driver.output().constData();
        EXPECT_TRUE(driver.printed(QByteArray("event: dictation_finished ") + c.event)) << driver.output().constData();
        EXPECT_FALSE(fixture.output().contains(kWords));
        EXPECT_EQ(clipboardText(*pasteboard), QString::fromLatin1(kWords));
    }
}

struct QuitCase {
    const char* name;
    // Brings the dictation to the phase in which SIGTERM comes.
    std::function<void(InsertionOutcomes&, FocusFixtureProcess&, DictationDriverProcess&)> reachPhase;
};
void PrintTo(const QuitCase& quit, std::ostream* out) { *out << quit.name; }

class QuitOnTermination : public InsertionOutcomes, public ::testing::WithParamInterface<QuitCase> {};

// Quitting is prompt in every phase: the waits of a paste (for held keys, for the target to read the
// words) end at once, after the user's clipboard is put back.
TEST_P(QuitOnTermination, EndsWithinOneSecond)
{
    FocusFixtureProcess fixture;
    fixture.start(workspace);
    if (HasFatalFailure())
        return;
    DictationDriverProcess driver;
    ASSERT_TRUE(driver.printed("ready")) << driver.output().constData();
    GetParam().reachPhase(*this, fixture, driver);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(driver.quitsOnTerminationWithin(1s)) << driver.output().constData();
    keyboard.release("RALT");
    keyboard.release("LFSH");
}

INSTANTIATE_TEST_SUITE_P(
    Phases, QuitOnTermination,
    ::testing::Values(
        QuitCase{"Idle", [](auto&, auto&, auto&) {}},
        QuitCase{"Recording",
                 [](InsertionOutcomes& test, auto&, DictationDriverProcess& driver) {
                     test.press("RALT");
                     ASSERT_TRUE(driver.printed("phase: recording")) << driver.output().constData();
                 }},
        QuitCase{"Finishing",
                 [](InsertionOutcomes& test, auto&, DictationDriverProcess& driver) {
                     test.dictateAndWait(driver, {}, "phase: finishing");
                 }},
        QuitCase{"InsertingWhileKeysAreHeld",
                 [](InsertionOutcomes& test, auto&, DictationDriverProcess& driver) {
                     test.dictateAndWait(driver, {}, "phase: finishing");
                     test.press("LFSH");
                     ASSERT_TRUE(driver.printed("phase: inserting")) << driver.output().constData();
                 }},
        QuitCase{"InsertingWhileThePasteIsNotRead",
                 [](InsertionOutcomes& test, FocusFixtureProcess& fixture, DictationDriverProcess& driver) {
                     test.dictateAndWait(driver, [&] { fixture.send("ignore paste"); }, "phase: inserting");
                     ASSERT_TRUE(driver.loggedAt("paste requested")) << driver.output().constData();
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace murvel::test
