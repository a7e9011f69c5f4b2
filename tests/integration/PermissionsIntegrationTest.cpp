#include "app/Permissions.h"
#include "platform/qt/DesktopPrivacyAccess.h"
#include "platform/x11/X11KeySender.h"
#include "support/DesktopTools.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

class PermissionsIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
    }
    void TearDown() override
    {
        if (!qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            setAccessibilityBusEnabled(true); // the other tests need it
    }
};

TEST_F(PermissionsIntegrationTest, AccessibilityFollowsTheBusAndAskingTurnsItOn)
{
    X11KeySender keys;
    DesktopPrivacyAccess desktop(keys);
    Permissions permissions(desktop);
    int grants = 0;
    permissions.onAccessibilityGranted = [&grants] { ++grants; };

    permissions.refresh();
    EXPECT_EQ(permissions.microphoneStatus(), MicrophoneStatus::authorized);
    EXPECT_TRUE(permissions.accessibilityGranted()) << "X11 with XTEST and the AT-SPI bus on";
    EXPECT_TRUE(permissions.allGranted());

    setAccessibilityBusEnabled(false);
    permissions.refresh();
    EXPECT_FALSE(permissions.accessibilityGranted());

    permissions.requestAccessibility();
    EXPECT_TRUE(desktop.isAccessibilityTrusted()) << "asking switched the bus on";
    EXPECT_TRUE(permissions.accessibilityGranted());
    EXPECT_EQ(grants, 2);
}

} // namespace
} // namespace murvel::test
