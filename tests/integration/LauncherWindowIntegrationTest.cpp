#include "BuildConfig.h"
#include "platform/qt/DesktopApplications.h"
#include "platform/x11/X11Connection.h"
#include "support/DesktopTools.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

// A dock or task bar knows the program only by its window: it finds the launcher whose StartupWMClass is the
// window's class, as Murvel itself names other applications.
TEST(LauncherWindow, TheRunningWindowMatchesTheLauncherByItsClass)
{
    if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
        GTEST_SKIP() << "needs scripts/with-test-env.sh";
    const QString launcher = QStringLiteral(MURVEL_BINARY_DIR "/desktop/%1.desktop").arg(build::bundleIdentifier);
    if (!QFile::exists(launcher))
        GTEST_SKIP() << "this build has no launcher";
    QTemporaryDir home;
    const QString applications = home.filePath(QStringLiteral("data/applications"));
    ASSERT_TRUE(QDir().mkpath(applications));
    ASSERT_TRUE(QFile::copy(launcher, applications + "/" + build::bundleIdentifier + ".desktop"));

    QProcess murvel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    murvel.setProcessEnvironment(environment);
    auto stop = qScopeGuard([&] {
        murvel.kill();
        murvel.waitForFinished(5000);
    });
    murvel.start(QStringLiteral(MURVEL_BINARY_DIR "/src/murvel"), {});
    ASSERT_TRUE(murvel.waitForStarted(5000));
    QString window;
    ASSERT_TRUE(waitUntil([&] { return !(window = visibleMainWindow()).isEmpty(); })) << "no main window";

    X11Connection x;
    const auto [instance, windowClass] = x.windowClassHint(window.toUInt());
    // Not by the program's file: a dock may not see the process at all.
    EXPECT_EQ(DesktopApplications({applications}).nameOf({instance, windowClass, {}}, "en_US").toStdString(), "Murvel")
        << "the window's class is " << instance.toStdString() << ", " << windowClass.toStdString();
}

} // namespace
} // namespace murvel::test
