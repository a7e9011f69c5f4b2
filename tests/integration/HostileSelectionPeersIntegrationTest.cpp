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
#include <cstdio>
#include <utility>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

// Bounds against a hang or a leak, generous enough for a busy machine: a quiet dictation pastes in about a
// tenth of a second and the process keeps its size.
constexpr double pasteLimitSeconds = 4;
constexpr qint64 growthLimitKilobytes = 100 * 1024;
// What the process may keep of that once the peers have gone.
constexpr qint64 keptKilobytes = 20 * 1024;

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

// Many clients, each asking within its own budget, together far more than the server and the owner can take.
TEST_F(HostileSelectionPeers, ManyFloodingClientsNeitherGrowTheProcessNorKeepADictationFromArrivingOrTellingItDidNot)
{
    const struct {
        const char* name;
        QStringList arguments;
    } floods[] = {
        {"64 clients", {"--clients", "64", "--rate", "1900"}},
        {"16 clients coming back after every 4,000 requests", {"--clients", "16", "--rate", "1900", "--reconnect-after", "4000"}},
    };
    SelectionOwnerProcess previous(QStringLiteral("CLIPBOARD"), SelectionOwnerProcess::copiedContents());
    ASSERT_TRUE(previous.start());
    // The clipboard put back after this one is ours, and so are the requests.
    ASSERT_TRUE(dictate());
    QByteArray typed = "hello from murvel";
    ASSERT_TRUE(fixture.printed("plain: " + typed + "\n")) << fixture.output().toStdString();
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.name);
        startPeer(QStringLiteral("selection_flooder"), flood.arguments, "flooding");
        if (HasFatalFailure())
            return;
        pause(2s);
        // Delivered and said so, or not delivered and said so.
        ASSERT_TRUE(dictate());
        ASSERT_TRUE(waitUntil([&] { return driver.finishedDictations() == dictations; }, 60s))
            << driver.output().toStdString();
        const bool pasted = driver.output().count("event: dictation_finished paste_requested") == dictations;
        if (pasted)
            typed += "hello from murvel";
        EXPECT_TRUE(fixture.printed("plain: " + typed + "\n", pasted ? 10s : 0s)) << "said pasted: " << pasted;
        if (!pasted)
            EXPECT_TRUE(driver.output().endsWith("event: dictation_finished insertion_failed\n")) << driver.output().toStdString();
        pause(2s);
        const qint64 peak = driverKilobytes("VmHWM:");
        EXPECT_LE(peak - baseline, growthLimitKilobytes) << "from " << baseline << " kB to " << peak << " kB";
        for (QProcess* peer : std::exchange(peers, {})) {
            peer->kill();
            peer->waitForFinished(3000);
            delete peer;
        }
        std::printf("%s: from %lld kB to a peak of %lld kB\n", flood.name, baseline, peak);
        // What the flood took is given back.
        EXPECT_TRUE(waitUntil([&] { return driverKilobytes("VmRSS:") - baseline <= keptKilobytes; }, 20s))
            << "from " << baseline << " kB to " << driverKilobytes("VmRSS:") << " kB after the flood";
    }
    const auto seconds = dictate();
    ASSERT_TRUE(seconds) << driver.output().right(3000).toStdString();
    EXPECT_LE(*seconds, pasteLimitSeconds) << driver.output().right(3000).toStdString();
    EXPECT_TRUE(fixture.printed("plain: " + typed + "hello from murvel\n")) << fixture.output().toStdString();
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
