#include "app/Permissions.h"
#include "fakes/FakePrivacyAccess.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

// Starts the microphone request; `done` turns true when it has finished.
void startMicrophoneRequest(Permissions& permissions, bool& done)
{
    [](Permissions& permissions, bool& done) -> QCoro::Task<> {
        co_await permissions.requestMicrophone();
        done = true;
    }(permissions, done);
}

class PermissionsTest : public ::testing::Test {
protected:
    PermissionsTest()
    {
        permissions.onAccessibilityGranted = [this] { ++grantCalls; };
    }

    FakePrivacyAccess system;
    Permissions permissions{system};
    int grantCalls = 0;
};

TEST_F(PermissionsTest, NothingIsReadUntilTheFirstRefresh)
{
    system.microphone = MicrophoneStatus::authorized;
    system.trusted = system.postEvents = true;
    EXPECT_EQ(permissions.microphoneStatus(), MicrophoneStatus::notDetermined);
    EXPECT_FALSE(permissions.accessibilityGranted());

    permissions.refresh();
    EXPECT_EQ(permissions.microphoneStatus(), MicrophoneStatus::authorized);
    EXPECT_TRUE(permissions.accessibilityGranted());
    EXPECT_TRUE(permissions.allGranted());
}

TEST_F(PermissionsTest, AccessibilityNeedsTrustAndKeyEvents)
{
    struct Case {
        bool trusted;
        bool postEvents;
        bool granted;
    };
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                          Case{false, false, false}}) {
        FakePrivacyAccess desktop;
        desktop.microphone = MicrophoneStatus::authorized;
        desktop.trusted = c.trusted;
        desktop.postEvents = c.postEvents;
        Permissions fresh(desktop);
        fresh.refresh();
        EXPECT_EQ(fresh.accessibilityGranted(), c.granted) << "trusted " << c.trusted << ", keys " << c.postEvents;
        EXPECT_EQ(fresh.allGranted(), c.granted);
    }
}

TEST_F(PermissionsTest, MicrophoneStatusDecidesBlockedAndAllGranted)
{
    system.trusted = system.postEvents = true;
    struct Case {
        MicrophoneStatus status;
        bool blocked;
        bool allGranted;
    };
    for (const Case& c : {Case{MicrophoneStatus::notDetermined, false, false},
                          Case{MicrophoneStatus::restricted, true, false}, Case{MicrophoneStatus::denied, true, false},
                          Case{MicrophoneStatus::authorized, false, true}}) {
        system.microphone = c.status;
        permissions.refresh();
        EXPECT_EQ(permissions.microphoneBlocked(), c.blocked) << int(c.status);
        EXPECT_EQ(permissions.allGranted(), c.allGranted) << int(c.status);
    }
}

TEST_F(PermissionsTest, GrantingAccessibilityCallsBackOnceAndWithdrawingCallsNothing)
{
    system.postEvents = true;
    permissions.refresh();
    EXPECT_EQ(grantCalls, 0);

    system.trusted = true;
    permissions.refresh();
    EXPECT_EQ(grantCalls, 1);
    permissions.refresh();
    EXPECT_EQ(grantCalls, 1) << "a grant still present calls nothing";

    system.trusted = false;
    permissions.refresh();
    EXPECT_FALSE(permissions.accessibilityGranted());
    EXPECT_EQ(grantCalls, 1);

    system.trusted = true;
    permissions.refresh();
    EXPECT_EQ(grantCalls, 2) << "a grant given again counts again";
}

TEST_F(PermissionsTest, ObserversHearOnlyChanges)
{
    int microphone = 0;
    int accessibility = 0;
    QObject::connect(&permissions, &Permissions::microphoneStatusChanged, [&] { ++microphone; });
    QObject::connect(&permissions, &Permissions::accessibilityGrantedChanged, [&] { ++accessibility; });
    permissions.refresh(); // same values as before: not determined, not granted
    EXPECT_EQ(microphone, 0);
    EXPECT_EQ(accessibility, 0);

    system.microphone = MicrophoneStatus::denied;
    system.trusted = system.postEvents = true;
    permissions.refresh();
    permissions.refresh();
    EXPECT_EQ(microphone, 1);
    EXPECT_EQ(accessibility, 1);
}

TEST_F(PermissionsTest, MicrophoneNeverAskedWaitsForTheAnswerThenRefreshes)
{
    bool done = false;
    startMicrophoneRequest(permissions, done);
    settle();
    EXPECT_EQ(system.microphoneRequests, 1);
    EXPECT_FALSE(done) << "the request waits for the user";

    system.answerMicrophone(MicrophoneStatus::denied);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(permissions.microphoneStatus(), MicrophoneStatus::denied);
    EXPECT_TRUE(permissions.microphoneBlocked());
    EXPECT_TRUE(system.openedPanes.isEmpty()) << "a refused request opens nothing";
}

TEST_F(PermissionsTest, MicrophoneAlreadyAnsweredIsNotAskedAgain)
{
    struct Case {
        MicrophoneStatus status;
        bool refreshedBefore;
        QStringList opened;
    };
    const QStringList microphonePane{Permissions::microphonePane};
    for (const Case& c : {Case{MicrophoneStatus::denied, true, microphonePane},
                          Case{MicrophoneStatus::restricted, true, microphonePane},
                          Case{MicrophoneStatus::authorized, true, {}},
                          // The stored status decides: not yet read counts as not authorised.
                          Case{MicrophoneStatus::authorized, false, microphonePane}}) {
        FakePrivacyAccess desktop;
        desktop.microphone = c.status;
        Permissions fresh(desktop);
        if (c.refreshedBefore)
            fresh.refresh();
        bool done = false;
        startMicrophoneRequest(fresh, done);
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(desktop.microphoneRequests, 0) << int(c.status);
        EXPECT_EQ(desktop.openedPanes, c.opened) << int(c.status);
        EXPECT_EQ(fresh.microphoneStatus(), c.status) << "refreshed afterwards";
    }
}

TEST_F(PermissionsTest, RequestingAccessibilityOpensTheSettingsUnlessItIsThenGranted)
{
    struct Case {
        const char* name;
        bool requestGrantsTrust;
        bool postEvents;
        bool opensSettings;
        bool granted;
    };
    for (const Case& c : {Case{"turned on", true, true, false, true},
                          Case{"refused", false, true, true, false},
                          Case{"trusted but no key events", true, false, true, false}}) {
        FakePrivacyAccess desktop;
        desktop.requestGrantsTrust = c.requestGrantsTrust;
        desktop.postEvents = c.postEvents;
        Permissions fresh(desktop);
        int calls = 0;
        fresh.onAccessibilityGranted = [&calls] { ++calls; };
        fresh.refresh();

        fresh.requestAccessibility();
        EXPECT_EQ(desktop.trustRequests, 1) << c.name;
        EXPECT_EQ(desktop.openedPanes, c.opensSettings ? QStringList{Permissions::accessibilityPane} : QStringList{})
            << c.name;
        EXPECT_EQ(fresh.accessibilityGranted(), c.granted) << c.name << ": refreshed afterwards";
        EXPECT_EQ(calls, c.granted ? 1 : 0) << c.name;
    }
}

TEST_F(PermissionsTest, RequestEndsQuietlyWhenThePermissionsAreGone)
{
    auto owned = std::make_unique<Permissions>(system);
    bool done = false;
    startMicrophoneRequest(*owned, done);
    settle();
    owned.reset();
    system.answerMicrophone(MicrophoneStatus::authorized);
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

} // namespace
} // namespace murvel::test
