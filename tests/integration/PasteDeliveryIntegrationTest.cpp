#include "common/Cancelled.h"
#include "dictation/InsertionError.h"
#include "support/EventLoop.h"
#include "support/FocusFixtureProcess.h"
#include "support/SelectionOwnerProcess.h"
#include "support/X11Desktop.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

// How one insertion ended: the words-stay answer, or the text of its error.
struct Outcome {
    bool done = false;
    std::optional<bool> wordsStay;
    QString error;
};

QCoro::Task<> record(QCoro::Task<bool> task, std::shared_ptr<Outcome> out)
{
    try {
        out->wordsStay = co_await task;
    } catch (const InsertionError& error) {
        out->error = error.what();
    } catch (const ClipboardSnapshot::Failure& failure) {
        out->error = failure.what();
    } catch (const Cancelled&) {
        out->error = QStringLiteral("cancelled");
    }
    out->done = true;
}

class PasteDeliveryIntegration : public ::testing::Test, protected X11Desktop {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        const auto desktop = services();
        ASSERT_TRUE(desktop);
        ASSERT_TRUE(files.isValid());
        insertion.emplace(*desktop);
        fixture.start(workspace);
        ASSERT_TRUE(owner.start());
    }

    void TearDown() override
    {
        xterm.kill();
        xterm.waitForFinished(3000);
    }

    // A stock terminal emulator without accessibility that writes what is pasted into it to `typedPath()`.
    void startXterm()
    {
        xterm.start(QStringLiteral("xterm"), {"-e", "sh", "-c", "stty -echo; cat > " + typedPath()});
        ASSERT_TRUE(xterm.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] {
            auto front = workspace.frontmostApplication();
            return front && front->processID == xterm.processId();
        })) << "xterm never became active";
    }
    QString typedPath() const { return files.filePath(QStringLiteral("typed")); }
    QByteArray typed() const
    {
        QFile file(typedPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    Outcome insert(const QString& text, const InsertionTarget& target)
    {
        auto out = std::make_shared<Outcome>();
        record(insertion->insert(text, target, [this](QString message) { restoreFailures.append(message); }, {}, {}),
               out);
        EXPECT_TRUE(waitUntil([&] { return out->done; }, 20s)) << "the insertion did not end";
        return *out;
    }

    bool previousClipboardIsBack() const { return owner.changedTargets().isEmpty(); }

    FocusFixtureProcess fixture;
    SelectionOwnerProcess owner{"CLIPBOARD",
                                {{"UTF8_STRING", "copied before"},
                                 {"text/html", "<b>copied</b> before"},
                                 {"image/png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\x01\xff", 19)}}};
    QProcess xterm;
    QTemporaryDir files;
    std::optional<TextInsertion> insertion;
    QStringList restoreFailures;
};

TEST_F(PasteDeliveryIntegration, WordsLandInTheFieldAndThePreviousClipboardComesBack)
{
    const auto target = captureTarget(*insertion);
    ASSERT_TRUE(target && target->isFieldMode());

    const Outcome out = insert("dictated words", *target);
    EXPECT_EQ(out.error, QString());
    EXPECT_EQ(out.wordsStay, false);
    EXPECT_TRUE(fixture.printed("plain: dictated words")) << fixture.output().constData();
    EXPECT_TRUE(insertion->isRestoring());

    EXPECT_TRUE(waitUntil([&] { return !insertion->isRestoring(); }, 8s));
    EXPECT_TRUE(previousClipboardIsBack());
    EXPECT_TRUE(restoreFailures.isEmpty());
}

TEST_F(PasteDeliveryIntegration, NothingIsWrittenForAPasswordField)
{
    fixture.send("focus password");
    const auto target = captureTarget(*insertion);
    ASSERT_TRUE(target && target->isPassword);
    const auto before = pasteboard->changeCount();
    ASSERT_TRUE(before);

    const Outcome out = insert("dictated words", *target);
    EXPECT_EQ(out.error, "passwordField");
    EXPECT_EQ(pasteboard->changeCount(), before);
    EXPECT_TRUE(previousClipboardIsBack());
}

TEST_F(PasteDeliveryIntegration, TerminalWithoutAccessibilityGetsTheWordsThroughPrimaryInApplicationMode)
{
    startXterm();
    const auto target = captureTarget(*insertion);
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->isFieldMode());
    EXPECT_EQ(target->processID, xterm.processId());
    EXPECT_EQ(target->paste.name, "Shift+Insert");

    const Outcome out = insert("dictated words\n", *target);
    EXPECT_EQ(out.error, QString());
    EXPECT_EQ(out.wordsStay, false);
    EXPECT_TRUE(waitUntil([&] { return typed().contains("dictated words"); })) << typed().constData();
    EXPECT_TRUE(previousClipboardIsBack()) << "the clipboard is never touched";
    EXPECT_TRUE(waitUntil([&] { return !insertion->isRestoring(); }, 8s));
    EXPECT_TRUE(restoreFailures.isEmpty());
}

TEST_F(PasteDeliveryIntegration, FocusMovedAwayIsBroughtBackToTheField)
{
    const auto target = captureTarget(*insertion);
    ASSERT_TRUE(target && target->isFieldMode());
    startXterm();

    const Outcome out = insert("dictated words", *target);
    EXPECT_EQ(out.error, QString());
    EXPECT_EQ(out.wordsStay, false);
    EXPECT_TRUE(fixture.printed("plain: dictated words")) << fixture.output().constData();
    const auto front = workspace.frontmostApplication();
    EXPECT_TRUE(front && front->processID == fixture.processID());
    EXPECT_TRUE(typed().isEmpty()) << "nothing reached the terminal";

    EXPECT_TRUE(waitUntil([&] { return !insertion->isRestoring(); }, 8s));
    EXPECT_TRUE(previousClipboardIsBack());
}

// A client that grabs the server for longer than a write may take, the moment the words' write has asked for a
// server time: whichever way each round goes, the user's copy is back afterwards or the user is told that it
// could not be, and a write reported as failed left it as it was.
TEST_F(PasteDeliveryIntegration, ClipboardComesBackOrTheUserIsToldWhenTheServerIsHeldUpAtTheWrite)
{
    const auto target = captureTarget(*insertion);
    ASSERT_TRUE(target && target->isFieldMode());
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        SelectionOwnerProcess user{"CLIPBOARD", SelectionOwnerProcess::copiedContents(), {"--stall-on-stamp", "1700"}};
        ASSERT_TRUE(user.start());
        restoreFailures.clear();

        const Outcome out = insert("dictated words", *target);
        EXPECT_TRUE(waitUntil([&] { return !insertion->isRestoring(); }, 10s));
        const bool told = out.error == "restore" || !restoreFailures.isEmpty();
        if (!told)
            EXPECT_EQ(user.changedTargets(), QStringList()) << "ended with: " << out.error.toStdString();
    }
}

} // namespace
} // namespace murvel::test
