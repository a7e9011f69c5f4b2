#include "platform/x11/X11SelectionReader.h"
#include "platform/x11/X11Workspace.h"
#include "support/DictationDriverProcess.h"
#include "support/EventLoop.h"
#include "support/FocusFixtureProcess.h"
#include "support/SelectionOwnerProcess.h"
#include "support/XTestClient.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

// Bounds against a hang or a leak, generous enough for a busy machine: a quiet dictation pastes in about a
// tenth of a second and the process keeps its size.
constexpr double pasteLimitSeconds = 2;
constexpr qint64 growthLimitKilobytes = 100 * 1024;

// Misbehaving clients of the same X server, next to a dictation into a text field of a real application: the
// next dictation pastes in time and the process stays about as large as it was.
class HostileSelectionPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        fixture.start(workspace);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(driver.printed("ready")) << driver.output().toStdString();
        baseline = driverKilobytes("VmRSS:");
        ASSERT_GT(baseline, 0);
    }

    void TearDown() override
    {
        for (QProcess* peer : peers) {
            peer->kill();
            peer->waitForFinished(3000);
            delete peer;
        }
    }

    // Starts a program of the test tools and waits for the line it prints once it works.
    void startPeer(const QString& tool, const QStringList& arguments, const QByteArray& started)
    {
        auto* peer = new QProcess;
        peers.append(peer);
        peer->start(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/") + tool, arguments);
        ASSERT_TRUE(peer->waitForReadyRead(60000)) << tool.toStdString() << " did not start";
        ASSERT_EQ(peer->readLine().trimmed(), started);
    }

    // Dictates once; answers the time from letting the trigger go to the paste keystroke, in seconds.
    std::optional<double> dictate(const std::function<void()>& afterRelease = {})
    {
        keyboard.press("RALT");
        if (!driver.printed("phase: recording", dictations + 1) || !DictationDriverProcess::speak())
            return std::nullopt;
        const double released = DictationDriverProcess::monotonicMilliseconds();
        keyboard.release("RALT");
        if (afterRelease)
            afterRelease();
        const auto pasted = driver.loggedAt("paste requested", dictations++, 60s);
        if (!pasted)
            return std::nullopt;
        return (*pasted - released) / 1000;
    }

    // A field of the driver's /proc status, such as "VmHWM:" (the peak) or "VmRSS:", in kilobytes.
    qint64 driverKilobytes(const QByteArray& field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(driver.processID()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    void expectNextDictationInTimeAndSmall(double limitSeconds = pasteLimitSeconds)
    {
        const auto seconds = dictate();
        ASSERT_TRUE(seconds) << driver.output().right(3000).toStdString();
        EXPECT_LE(*seconds, limitSeconds) << driver.output().right(3000).toStdString();
        EXPECT_TRUE(fixture.printed("plain: hello from murvelhello from murvel\n")) << fixture.output().toStdString();
        EXPECT_TRUE(driver.printed("event: dictation_finished paste_requested", 2)) << driver.output().toStdString();
        const qint64 peak = driverKilobytes("VmHWM:");
        EXPECT_LE(peak - baseline, growthLimitKilobytes) << "from " << baseline << " kB to " << peak << " kB";
    }

    X11Workspace workspace;
    FocusFixtureProcess fixture;
    DictationDriverProcess driver;
    XTestClient keyboard;
    QTemporaryDir files;
    QList<QProcess*> peers;
    qint64 baseline = 0;
    int dictations = 0;
};

TEST_F(HostileSelectionPeers, AFloodOfConversionRequestsNeitherGrowsTheProcessNorHoldsUpTheNextDictation)
{
    // After the first dictation the clipboard we put back is ours, and so are the requests.
    SelectionOwnerProcess previous(QStringLiteral("CLIPBOARD"), SelectionOwnerProcess::copiedContents());
    ASSERT_TRUE(previous.start());
    ASSERT_TRUE(dictate([&] { startPeer(QStringLiteral("selection_flooder"), {}, "flooding"); }));
    ASSERT_TRUE(fixture.printed("plain: hello from murvel\n")) << fixture.output().toStdString();
    pause(3s); // the flood goes on after the paste and the restoration
    expectNextDictationInTimeAndSmall();
}

TEST_F(HostileSelectionPeers, AHugeClipboardWrittenAllAtOnceNeitherGrowsTheProcessNorHoldsUpTheNextDictation)
{
    // 200 MB in one property, far more than one request carries, instead of an incremental transfer.
    const QString huge = files.filePath(QStringLiteral("huge"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(file.write(block), block.size());
    }
    startPeer(QStringLiteral("clipboard_owner"), {"--no-incr", "UTF8_STRING=" + huge}, "ready");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(dictate());
    ASSERT_TRUE(fixture.printed("plain: hello from murvel\n")) << fixture.output().toStdString();
    // The snapshot of the next dictation gives up on the huge target again, after its own limit.
    const double snapshotLimitSeconds = std::chrono::duration<double>(X11SelectionReader::conversionLimit).count();
    expectNextDictationInTimeAndSmall(pasteLimitSeconds + snapshotLimitSeconds);
}

} // namespace
} // namespace murvel::test
