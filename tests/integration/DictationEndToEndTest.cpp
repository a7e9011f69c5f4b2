#include "dictation/CopyToClipboard.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"
#include "support/EventLoop.h"
#include "support/FocusFixtureProcess.h"
#include "support/MicrophoneFeed.h"
#include "support/XTestClient.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

// Lets the event loop run for a while.
void pause(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= duration.count(); }, duration + 1s);
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The dictation driver (tests/tools), its standard output collected as it comes.
class DriverProcess {
public:
    explicit DriverProcess(const QString& path) { m_process.start(path, {}); }
    ~DriverProcess()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    // Waits until `line` has been printed `times` times in all.
    bool printed(const QByteArray& line, int times = 1, std::chrono::milliseconds limit = 20s)
    {
        return waitUntil(
            [&] {
                m_output += m_process.readAllStandardOutput();
                return m_output.count(line + '\n') >= times;
            },
            limit);
    }
    QByteArray output()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

class DictationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(pasteboard);
    }

    // "hello from murvel", spoken, as the test microphone's raw stereo float samples.
    QByteArray speech()
    {
        const QString wav = m_dir.filePath(QStringLiteral("speech.wav"));
        const QString raw = m_dir.filePath(QStringLiteral("speech.raw"));
        EXPECT_TRUE(run(QStringLiteral("espeak-ng"), {"-w", wav, "hello from murvel"}));
        EXPECT_TRUE(run(QStringLiteral("sox"), {wav, "-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32",
                                                "-t", "raw", raw, "pad", "0.3", "0.8"}));
        QFile file(raw);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Writes the samples into the microphone's pipe at the pace the sound server reads them.
    static bool feedMicrophone(const QByteArray& samples)
    {
        MicrophoneFeed feed(qEnvironmentVariable("MURVEL_TEST_MIC_FIFO"), samples);
        return waitUntil([&] { return feed.done(); }, 20s) && feed.complete();
    }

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
    DriverProcess driver(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/murvel_dictation_driver"));
    ASSERT_TRUE(driver.printed("ready")) << driver.output().toStdString();

    keyboard.press("RALT");
    ASSERT_TRUE(driver.printed("phase: recording"));
    ASSERT_TRUE(feedMicrophone(samples));
    pause(1500ms); // the sound server's latency: the last words are still on their way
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
