#include "app/AppModel.h"
#include "platform/LoginItem.h"
#include "platform/qt/FileSettings.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include "support/DesktopTools.h"
#include "support/EventLoop.h"
#include "support/TrayHost.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using murvel::test::isMinimised;
using murvel::test::runTool;
using murvel::test::visibleMainWindow;
using murvel::test::TrayHost;
using murvel::test::waitUntil;

class Environment : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
    }
};

TEST_F(Environment, SecondLaunchShowsTheFirstInstanceAndExits)
{
    const QString murvel = QStringLiteral(MURVEL_BINARY_DIR "/src/murvel");
    QProcess first;
    auto stopFirst = qScopeGuard([&] {
        first.kill();
        first.waitForFinished(5000);
    });
    first.start(murvel, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); })) << "no main window";

    // The window manager may still be taking the new window in: ask until it is minimised.
    ASSERT_TRUE(waitUntil([&] {
        runTool("xdotool", {"windowminimize", window});
        return isMinimised(window);
    }));

    QProcess second;
    second.start(murvel, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return !isMinimised(window); })) << "the first instance was not asked to show";
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A private configuration and data folder for the launched application.
class FreshHome : public Environment {
protected:
    void SetUp() override
    {
        Environment::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(home.isValid());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    }

    QString settingsFile() const { return home.filePath(QStringLiteral("config/Murvel/Murvel.json")); }
    void completeSetup() { murvel::FileSettings(settingsFile()).setValue(murvel::AppModel::hasCompletedSetupKey, true); }

    void launch(QProcess& process, const QStringList& arguments)
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(MURVEL_BINARY_DIR "/src/murvel"), arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(FreshHome, ALoginLaunchAfterSetupStaysInTheTrayUntilOpenedAgain)
{
    struct Row {
        const char* name;
        QStringList arguments;
        bool setupDone;
        bool showsWindow;
    };
    const Row rows[] = {
        {"login launch after setup", {murvel::LoginItem::launchArgument}, true, false},
        {"login launch before setup", {murvel::LoginItem::launchArgument}, false, true},
        {"ordinary launch after setup", {}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.setupDone)
            completeSetup();
        QProcess first;
        auto stop = qScopeGuard([&] {
            first.kill();
            first.waitForFinished(5000);
            QFile::remove(settingsFile());
        });
        // A launch without a tray to stay in always shows the window.
        TrayHost tray;
        launch(first, row.arguments);
        if (row.showsWindow) {
            EXPECT_TRUE(waitUntil([] { return !visibleMainWindow().isEmpty(); })) << "no main window";
            continue;
        }
        EXPECT_FALSE(waitUntil([] { return !visibleMainWindow().isEmpty(); }, 3s)) << "a window opened";

        // Opening the application again shows the window of the running one.
        QProcess second;
        launch(second, {});
        ASSERT_TRUE(second.waitForFinished(10000));
        EXPECT_TRUE(waitUntil([] { return !visibleMainWindow().isEmpty(); })) << "the reopen showed nothing";
        EXPECT_EQ(first.state(), QProcess::Running);
    }
}

TEST_F(Environment, TheTestMicrophoneCanBeRecorded)
{
    QProcess recorder;
    recorder.start("parec", {"--raw", "--format=float32le", "--rate=16000", "--channels=1"});
    ASSERT_TRUE(recorder.waitForStarted(5000));

    // Half a second of a 440 Hz tone, 48 kHz stereo, into the microphone.
    std::thread speaker([] {
        QFile fifo(qEnvironmentVariable("MURVEL_TEST_MIC_FIFO"));
        if (!fifo.open(QIODevice::WriteOnly))
            return;
        std::vector<float> frames(48000 * 2 / 2);
        for (size_t i = 0; i < frames.size() / 2; ++i)
            frames[2 * i] = frames[2 * i + 1] = 0.5f * std::sin(2 * M_PI * 440 * double(i) / 48000);
        fifo.write(reinterpret_cast<const char*>(frames.data()), qint64(frames.size() * sizeof(float)));
    });
    QByteArray recorded;
    waitUntil([&] {
        recorder.waitForReadyRead(100);
        recorded += recorder.readAllStandardOutput();
        return recorded.size() >= qsizetype(4000 * sizeof(float));
    });
    speaker.join();
    recorder.kill();
    recorder.waitForFinished(2000);

    ASSERT_GE(recorded.size(), qsizetype(4000 * sizeof(float)));
    const auto* samples = reinterpret_cast<const float*>(recorded.constData());
    float peak = 0;
    for (qsizetype i = 0; i < recorded.size() / qsizetype(sizeof(float)); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    EXPECT_GT(peak, 0.2f);
}

} // namespace
