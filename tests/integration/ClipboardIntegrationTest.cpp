#include "dictation/ClipboardSnapshot.h"
#include "dictation/CopyToClipboard.h"
#include "platform/x11/X11Pasteboard.h"
#include "support/EventLoop.h"
#include "support/SelectionOwnerProcess.h"
#include "support/SnapshotCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <variant>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Failure = ClipboardSnapshot::Failure;
using Outcome = SnapshotOutcome;

// Bytes of every value, so that no byte is treated as text.
QByteArray binaryData(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 256) & 0xff);
    return data;
}

class ClipboardIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs the integration test environment";
        m_pasteboard = X11Pasteboard::open();
        ASSERT_TRUE(m_pasteboard);
        ASSERT_TRUE(m_files.isValid());
    }

    void TearDown() override
    {
        for (QProcess* process : m_processes) {
            process->kill();
            process->waitForFinished(2000);
            delete process;
        }
    }

    Pasteboard& pasteboard() { return *m_pasteboard; }
    void quit() { m_pasteboard.reset(); }
    QString logPath() const { return m_files.filePath(QStringLiteral("requests.log")); }

    // Another client owning the clipboard with these targets; answers once it owns it.
    void startOwner(const QList<std::pair<QString, QByteArray>>& targets, const QStringList& options = {})
    {
        QStringList arguments = options;
        arguments << QStringLiteral("--log") << logPath();
        for (const auto& [target, data] : targets) {
            const QString path = m_files.filePath(QString::number(arguments.size()));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(data);
            arguments << target + '=' + path;
        }
        auto* process = new QProcess;
        m_processes.append(process);
        process->start(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/clipboard_owner"), arguments);
        ASSERT_TRUE(process->waitForReadyRead(30000));
        ASSERT_EQ(process->readLine().trimmed(), "ready");
    }

    // Every request the owner was sent, as "window target" lines: other clients on the desktop may
    // ask too (a toolkit that looks at each new clipboard's targets), so a reader is told apart by its window.
    QStringList requests() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // The targets asked for by the window that asked for `content`, in order.
    QStringList targetsAskedByReaderOf(const QString& content) const
    {
        const QStringList all = requests();
        QString reader;
        for (const QString& line : all) {
            if (line.section(' ', 1) == content)
                reader = line.section(' ', 0, 0);
        }
        QStringList targets;
        for (const QString& line : all) {
            if (!reader.isEmpty() && line.section(' ', 0, 0) == reader)
                targets << line.section(' ', 1);
        }
        return targets;
    }

    Outcome capture()
    {
        std::optional<Outcome> outcome;
        captureInto(pasteboard(), outcome);
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10s));
        return outcome.value_or(Failure::preserve);
    }

    ClipboardSnapshot captured()
    {
        Outcome outcome = capture();
        if (auto* failure = std::get_if<Failure>(&outcome))
            ADD_FAILURE() << "capture failed with " << failure->what();
        return std::get<ClipboardSnapshot>(outcome);
    }

    // What another client reads from the clipboard, through xclip.
    static std::optional<QByteArray> xclipRead(const QString& target)
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", target});
        if (!xclip.waitForFinished(5000) || xclip.exitCode() != 0)
            return std::nullopt;
        return xclip.readAllStandardOutput();
    }

private:
    std::unique_ptr<X11Pasteboard> m_pasteboard;
    QTemporaryDir m_files;
    QList<QProcess*> m_processes;
};

TEST_F(ClipboardIntegration, AnotherClientsClipboardIsCapturedAndRestoredByteExact)
{
    const QList<std::pair<QString, QByteArray>> targets{
        {"text/html", "<p>Größe</p>"},
        {"image/png", binaryData(4096)},
        {"application/x-murvel-large", binaryData(900 * 1024)}, // larger than one request: incremental
        {"UTF8_STRING", "Größe"},
    };
    startOwner(targets);

    const ClipboardSnapshot snapshot = captured();
    ASSERT_EQ(snapshot.contents().size(), 1);
    const PasteboardItem& item = snapshot.contents()[0];
    ASSERT_EQ(item.types(), QStringList({"text/html", "image/png", "application/x-murvel-large", "UTF8_STRING"}));
    for (const auto& [target, data] : targets) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(item.flavor(target)->data, data);
        EXPECT_EQ(item.flavor(target)->dataType, target);
        EXPECT_EQ(item.flavor(target)->format, 8);
    }

    ASSERT_TRUE(copyToClipboard(pasteboard(), QStringLiteral("dictated words")));
    EXPECT_EQ(xclipRead("UTF8_STRING"), QByteArray("dictated words"));
    ASSERT_TRUE(snapshot.restore(pasteboard()));

    const auto offered = xclipRead("TARGETS");
    ASSERT_TRUE(offered);
    for (const auto& [target, data] : targets) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_TRUE(offered->split('\n').contains(target.toUtf8()));
        EXPECT_EQ(xclipRead(target), data);
    }
}

TEST_F(ClipboardIntegration, TargetsThatActOnTheSelectionAreNeverConverted)
{
    // The owner lists DELETE and TIMESTAMP next to its contents.
    startOwner({{"text/plain", "keep me"}});
    const ClipboardSnapshot snapshot = captured();
    ASSERT_EQ(snapshot.contents().size(), 1);
    EXPECT_EQ(snapshot.contents()[0].types(), QStringList{"text/plain"});
    EXPECT_EQ(targetsAskedByReaderOf("text/plain"), QStringList({"TARGETS", "text/plain"}))
        << "every request: " << requests().join(", ").toStdString();
}

TEST_F(ClipboardIntegration, ChangeOfOwnerDuringCaptureGivesChanged)
{
    startOwner({{"text/plain", "one"}, {"text/html", "<b>one</b>"}}, {"--change-on", "text/html"});
    const Outcome outcome = capture();
    ASSERT_TRUE(std::holds_alternative<Failure>(outcome));
    EXPECT_EQ(std::get<Failure>(outcome), Failure::changed);
}

TEST_F(ClipboardIntegration, OwnerThatNeverAnswersGivesPreserve)
{
    startOwner({{"text/plain", "one"}, {"text/html", "<b>one</b>"}}, {"--silent-on", "text/html"});
    const Outcome outcome = capture();
    ASSERT_TRUE(std::holds_alternative<Failure>(outcome));
    EXPECT_EQ(std::get<Failure>(outcome), Failure::preserve);
}

TEST_F(ClipboardIntegration, CopiedTextIsReadByOtherClientsAndEveryWriteMovesTheCount)
{
    const auto before = pasteboard().changeCount();
    ASSERT_TRUE(before);
    const QString text = QStringLiteral("Grüße, 世界");
    ASSERT_TRUE(copyToClipboard(pasteboard(), text));
    const auto afterFirst = pasteboard().changeCount();
    ASSERT_TRUE(afterFirst);
    EXPECT_NE(*afterFirst, *before);
    EXPECT_EQ(pasteboard().ownsContents(), true);

    // Reads count for the process that made them only.
    const qint64 self = QCoreApplication::applicationPid();
    auto reader = X11Pasteboard::open();
    ASSERT_TRUE(reader);
    std::optional<Outcome> read;
    captureInto(*reader, read);
    ASSERT_TRUE(waitUntil([&] { return read.has_value(); }, 10s));
    const auto servedToSelf = pasteboard().conversionsServedTo(self);
    EXPECT_GT(servedToSelf.value_or(0), 0u);
    EXPECT_EQ(xclipRead("UTF8_STRING"), text.toUtf8());
    EXPECT_EQ(pasteboard().conversionsServedTo(self), servedToSelf) << "another process's read";

    ASSERT_TRUE(copyToClipboard(pasteboard(), text));
    EXPECT_NE(pasteboard().changeCount(), afterFirst);

    startOwner({{"text/plain", "someone else"}});
    EXPECT_EQ(pasteboard().ownsContents(), false);
}

TEST_F(ClipboardIntegration, OwnContentsAreCapturedWithoutAskingTheServer)
{
    PasteboardItem item;
    item.setString(QStringLiteral("words"));
    item.setData(QByteArray(), PasteboardItem::transientType);
    ASSERT_TRUE(pasteboard().writeItems({item}));
    // Clipboard managers are told not to keep the words.
    EXPECT_EQ(xclipRead(PasteboardItem::passwordManagerHintType), QByteArray("secret"));

    const ClipboardSnapshot snapshot = captured();
    ASSERT_EQ(snapshot.contents().size(), 1);
    EXPECT_EQ(snapshot.contents()[0].data(PasteboardItem::stringType), QByteArray("words"));
    EXPECT_EQ(snapshot.contents()[0].data(PasteboardItem::transientType), QByteArray());
}

TEST_F(ClipboardIntegration, EmptyClipboardIsRestoredAsEmpty)
{
    ASSERT_TRUE(pasteboard().writeItems({}));
    const ClipboardSnapshot snapshot = captured();
    EXPECT_TRUE(snapshot.contents().isEmpty());

    ASSERT_TRUE(copyToClipboard(pasteboard(), QStringLiteral("words")));
    ASSERT_TRUE(snapshot.restore(pasteboard()));
    EXPECT_EQ(pasteboard().ownsContents(), false);
    EXPECT_FALSE(xclipRead("UTF8_STRING"));
}

TEST_F(ClipboardIntegration, ClipboardManagerKeepsOurContentsAfterQuit)
{
    startOwner({}, {"--manager"});
    ASSERT_TRUE(copyToClipboard(pasteboard(), QStringLiteral("still here")));
    quit();
    EXPECT_EQ(xclipRead("UTF8_STRING"), QByteArray("still here"));
}

// The delivery's steps in a row, many times, with the user's copy held first by another client and then by us
// (restored): the count read after each write is the one the restore finds, so every restore happens.
TEST_F(ClipboardIntegration, EveryRestoreOfManyPastesInARowPutsTheUsersCopyBackByteExact)
{
    SelectionOwnerProcess user(QStringLiteral("CLIPBOARD"), SelectionOwnerProcess::copiedContents());
    ASSERT_TRUE(user.start());
    for (int round = 1; round <= 12; ++round) {
        SCOPED_TRACE(round);
        const ClipboardSnapshot snapshot = captured();
        PasteboardItem words;
        words.setString(QStringLiteral("dictated words"));
        words.setData(QByteArray(), PasteboardItem::transientType);
        const auto written = pasteboard().writeItems({words});
        ASSERT_TRUE(written);
        EXPECT_EQ(SelectionOwnerProcess::read(QStringLiteral("CLIPBOARD"), QStringLiteral("UTF8_STRING")),
                  QByteArray("dictated words"));
        ASSERT_EQ(pasteboard().changeCount(), written.changeCount) << "nothing but our own write changed the clipboard";
        ASSERT_TRUE(snapshot.restore(pasteboard()));
        EXPECT_EQ(user.changedTargets(), QStringList());
    }
}

// A client that grabs the server for longer than a write may take, the moment a write has asked for a server
// time, holds up the change of owner: confirmed late or not in time. A write reported as failed left the user's
// copy as it was; one left unconfirmed is followed by the user's copy, which then lands after it.
TEST_F(ClipboardIntegration, WriteHeldUpByTheServerFailsOnlyWhenItChangedNothing)
{
    using Outcome = Pasteboard::Write::Outcome;
    PasteboardItem words;
    words.setString(QStringLiteral("dictated words"));
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        SelectionOwnerProcess user(QStringLiteral("CLIPBOARD"), SelectionOwnerProcess::copiedContents(),
                                   {"--stall-on-stamp", "1700"});
        ASSERT_TRUE(user.start());
        const ClipboardSnapshot snapshot = captured();
        const Pasteboard::Write written = pasteboard().writeItems({words});
        // Put back after a write that changed or may have changed the clipboard; a restore that fails is told.
        const bool told = written.outcome != Outcome::failed && !snapshot.restore(pasteboard());
        if (!told)
            EXPECT_EQ(user.changedTargets(), QStringList());
    }
}

} // namespace
} // namespace murvel::test
