#include "app/Permissions.h"
#include "platform/qt/DesktopPrivacyAccess.h"
#include "platform/x11/X11KeySender.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

// Switches the session's accessibility bus on or off, as the desktop's accessibility setting does.
void setAccessibilityBusEnabled(bool enabled)
{
    auto message = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
    message << QString("org.a11y.Status") << QString("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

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
