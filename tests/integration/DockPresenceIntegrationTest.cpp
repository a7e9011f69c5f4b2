#include "app/DockPresence.h"
#include "fakes/FakeClock.h"
#include "platform/qt/QtApplicationWindows.h"
#include "platform/x11/X11Workspace.h"
#include "support/EventLoop.h"
#include "support/FocusFixtureProcess.h"

#include <QMainWindow>
#include <QWindow>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

class DockPresenceIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
    }

    bool ownWindowInFront()
    {
        return waitUntil([&] {
            const auto front = workspace.frontmostApplication();
            return front && front->processID == workspace.ownProcessID();
        });
    }

    X11Workspace workspace;
    FakeClock clock;
    QtApplicationWindows windows;
    FocusFixtureProcess fixture;
};

TEST_F(DockPresenceIntegrationTest, OpenWindowMakesTheApplicationRegularAndClosingItAnAccessory)
{
    DockPresence dock(windows, clock);
    dock.start();
    QWidget overlay(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    overlay.show();
    settle();
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::accessory) << "a panel never counts";

    QMainWindow main;
    main.setWindowTitle("Murvel");
    main.resize(300, 200);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return windows.activationPolicy() == ActivationPolicy::regular; }))
        << "the window becoming active decides";

    // Another application comes to the front; a fresh decision brings ours back.
    fixture.start(workspace);
    windows.setActivationPolicy(ActivationPolicy::accessory);
    dock.update();
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);
    EXPECT_TRUE(ownWindowInFront()) << "activation raised the main window";

    // The window system hides a minimised window; that is no close.
    main.showMinimized();
    ASSERT_TRUE(waitUntil([&] { return main.windowHandle()->visibility() == QWindow::Minimized; }));
    settle();
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);

    main.close();
    EXPECT_TRUE(waitUntil([&] { return windows.activationPolicy() == ActivationPolicy::accessory; }));
}

} // namespace
} // namespace murvel::test
