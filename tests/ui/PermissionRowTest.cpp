#include "app/Permissions.h"
#include "fakes/FakePrivacyAccess.h"
#include "support/EventLoop.h"
#include "ui/AccessibilityRow.h"
#include "ui/AllowedLabel.h"
#include "ui/MicrophoneRow.h"
#include "ui/StepButtonStyle.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

class PermissionRowTest : public ::testing::Test {
protected:
    FakePrivacyAccess system;
    Permissions permissions{system};
};

TEST_F(PermissionRowTest, MicrophoneAllowButtonAsksAndTheAnswerShowsAsAllowed)
{
    permissions.refresh();
    MicrophoneRow row(permissions);
    ASSERT_TRUE(row.button()->isVisibleTo(&row));
    EXPECT_EQ(row.button()->text(), QStringLiteral("Allow"));
    EXPECT_TRUE(StepButtonStyle::isProminent(*row.button()));
    EXPECT_FALSE(row.allowedLabel()->isVisibleTo(&row));

    row.button()->click();
    settle();
    EXPECT_EQ(system.microphoneRequests, 1);

    system.answerMicrophone(MicrophoneStatus::authorized);
    settle();
    EXPECT_TRUE(row.allowedLabel()->isVisibleTo(&row));
    EXPECT_FALSE(row.button()->isVisibleTo(&row));
    EXPECT_EQ(row.content().tint, Tint::secondary);
}

TEST_F(PermissionRowTest, MicrophoneAnswerReachesThePermissionsAfterTheRowIsGone)
{
    permissions.refresh();
    auto row = std::make_unique<MicrophoneRow>(permissions);
    row->button()->click();
    settle();
    row.reset();
    system.answerMicrophone(MicrophoneStatus::authorized);
    settle();
    EXPECT_EQ(permissions.microphoneStatus(), MicrophoneStatus::authorized);
}

TEST_F(PermissionRowTest, RefusedMicrophoneOpensTheSettingsInstead)
{
    system.microphone = MicrophoneStatus::denied;
    permissions.refresh();
    MicrophoneRow row(permissions);
    EXPECT_EQ(row.button()->text(), QStringLiteral("Open Settings"));
    row.button()->click();
    settle();
    EXPECT_EQ(system.microphoneRequests, 0);
    EXPECT_EQ(system.openedPanes, QStringList{Permissions::microphonePane});
}

TEST_F(PermissionRowTest, AccessibilityButtonAsksForTrustAndRedrawsWhenGranted)
{
    permissions.refresh();
    // A desktop without a settings page for it: the button says it switches accessibility on.
    system.hasSettings = false;
    AccessibilityRow row(permissions);
    EXPECT_EQ(row.button()->text(), QStringLiteral("Turn On"));
    system.requestGrantsTrust = true;
    system.postEvents = true;
    row.button()->click();
    EXPECT_EQ(system.trustRequests, 1);
    EXPECT_TRUE(system.openedPanes.isEmpty());
    EXPECT_TRUE(row.allowedLabel()->isVisibleTo(&row));
    EXPECT_EQ(row.content().detail, QStringLiteral("Lets Murvel insert text into other apps"));
}

TEST_F(PermissionRowTest, InTheSetupFlowAGrantShowsOnlyTheCheckmarkAndALaterStepAQuietButton)
{
    system.microphone = MicrophoneStatus::authorized;
    permissions.refresh();
    MicrophoneRow granted(permissions, 1, false);
    EXPECT_FALSE(granted.allowedLabel()->isVisibleTo(&granted));
    EXPECT_FALSE(granted.button()->isVisibleTo(&granted));
    EXPECT_EQ(granted.content().systemImage, QStringLiteral("checkmark.circle.fill"));

    AccessibilityRow later(permissions, 2, false);
    EXPECT_TRUE(later.button()->isVisibleTo(&later));
    EXPECT_FALSE(StepButtonStyle::isProminent(*later.button()));
    AccessibilityRow current(permissions, 2, true);
    EXPECT_TRUE(StepButtonStyle::isProminent(*current.button()));
}

} // namespace
} // namespace murvel::test
