#include "dictation/CopyToClipboard.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"
#include "support/DictationDriverProcess.h"
#include "support/EventLoop.h"
#include "support/FocusFixtureProcess.h"
#include "support/XTestClient.h"

#include <QTemporaryDir>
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

    QByteArray speech() { return spokenSamples(m_dir.path()); }

    QString clipboardText()
    {
        std::optional<QString> text;
        [](Pasteboard& pasteboard, std::optional<QString>& text) -> QCoro::Task<> {
            const auto items = co_await pasteboard.readItems();
            QString found;
            if (items && !items->isEmpty())
                for (const Pasteboard::TypeReading& reading : items->first())
                    if (reading.type == PasteboardItem::stringType && reading.flavor)
                        found = QString::fromUtf8(reading.flavor->data);
            text = found;
        }(*pasteboard, text);
        waitUntil([&] { return text.has_value(); }, 5s);
        return text.value_or(QString());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<X11Pasteboard> pasteboard = X11Pasteboard::open();
    XTestClient keyboard;
};

TEST_F(DictationEndToEnd, HeldRightAltDictatesIntoTheFocusedFieldAndEscapeCancels)
{
    const QByteArray samples = speech();
    ASSERT_FALSE(samples.isEmpty());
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
    ASSERT_TRUE(feedMicrophone(samples));
    runFor(1500ms); // the sound server's latency: the last words are still on their way
    keyboard.release("RALT");

    EXPECT_TRUE(fixture.printed("plain: hello from murvel\n", 20s)) << fixture.output().toStdString();
    EXPECT_TRUE(driver.printed("event: dictation_finished paste_requested")) << driver.output().toStdString();
    EXPECT_TRUE(waitUntil([&] { return clipboardText() == QStringLiteral("previous words"); }, 10s))
        << "the previous clipboard was not put back";

    // A short press leaves the dictation recording; Escape then ends it without pasting.
    keyboard.tap("RALT");
    ASSERT_TRUE(driver.printed("phase: recording", 2));
    ASSERT_TRUE(feedMicrophone(samples));
    keyboard.tap("ESC");
    EXPECT_TRUE(driver.printed("event: dictation_finished cancelled")) << driver.output().toStdString();
    EXPECT_FALSE(fixture.printed("plain: hello from murvelhello", 2s)) << "nothing may be pasted after a cancel";
    EXPECT_EQ(clipboardText(), QStringLiteral("previous words"));
}

} // namespace
} // namespace murvel::test
