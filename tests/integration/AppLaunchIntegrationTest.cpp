#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "platform/qt/FileSettings.h"
#include "support/EventLoop.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using namespace std::chrono_literals;

QString visibleMainWindow()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Murvel$"});
    if (!search.waitForFinished(10000))
        search.kill();
    return QString::fromUtf8(search.readAllStandardOutput()).trimmed();
}

class AppLaunchIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(home.isValid());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    }

    void completeSetup()
    {
        FileSettings(home.filePath(QStringLiteral("config/Murvel/Murvel.json")))
            .setValue(AppModel::hasCompletedSetupKey, true);
    }

    void launch(QProcess& process, const QStringList& arguments)
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(MURVEL_BINARY_DIR "/src/murvel"), arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(AppLaunchIntegrationTest, ALoginLaunchAfterSetupStaysInTheTrayUntilOpenedAgain)
{
    struct Row {
        const char* name;
        QStringList arguments;
        bool setupDone;
        bool showsWindow;
    };
    const Row rows[] = {
        {"login launch after setup", {AppDelegate::loginItemArgument}, true, false},
        {"login launch before setup", {AppDelegate::loginItemArgument}, false, true},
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
            QFile::remove(home.filePath(QStringLiteral("config/Murvel/Murvel.json")));
        });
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

} // namespace
} // namespace murvel::test
