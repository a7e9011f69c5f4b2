#include "app/DockPresence.h"
#include "fakes/FakeApplicationWindows.h"
#include "fakes/FakeClock.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using namespace std::chrono_literals;

constexpr AppWindow mainWindow{.id = 1, .titled = true, .visible = true};
constexpr AppWindow overlay{.id = 2, .titled = true, .panel = true, .visible = true};

AppWindow with(AppWindow window, bool visible, bool miniaturized)
{
    window.visible = visible;
    window.miniaturized = miniaturized;
    return window;
}

TEST(DockPresenceDecision, FollowsTheOpenTitledWindows)
{
    constexpr AppWindow untitled{.id = 3, .visible = true};
    constexpr AppWindow settings{.id = 4, .titled = true, .visible = true};
    struct Case {
        const char* name;
        std::vector<AppWindow> windows;
        std::optional<quintptr> closing;
        ActivationPolicy wanted;
    };
    const std::vector<Case> cases{
        {"no windows", {}, std::nullopt, ActivationPolicy::accessory},
        {"main window open", {mainWindow}, std::nullopt, ActivationPolicy::regular},
        {"miniaturised main window", {with(mainWindow, false, true)}, std::nullopt, ActivationPolicy::regular},
        {"hidden main window", {with(mainWindow, false, false)}, std::nullopt, ActivationPolicy::accessory},
        {"a panel never counts", {overlay}, std::nullopt, ActivationPolicy::accessory},
        {"an untitled window never counts", {untitled}, std::nullopt, ActivationPolicy::accessory},
        {"the closing window does not count", {mainWindow, overlay}, mainWindow.id, ActivationPolicy::accessory},
        {"another window stays open", {mainWindow, settings}, mainWindow.id, ActivationPolicy::regular},
        {"any titled window after others", {overlay, untitled, settings}, std::nullopt, ActivationPolicy::regular},
    };
    for (const Case& c : cases) {
        for (ActivationPolicy before : {ActivationPolicy::regular, ActivationPolicy::accessory}) {
            FakeApplicationWindows windows;
            FakeClock clock;
            windows.list = c.windows;
            windows.policy = before;
            DockPresence(windows, clock).update(c.closing);

            const bool changes = before != c.wanted;
            EXPECT_EQ(windows.policy, c.wanted) << c.name;
            EXPECT_EQ(windows.policyChanges.size(), changes ? 1u : 0u) << c.name << ": set only when it differs";
            EXPECT_EQ(windows.activations, changes && c.wanted == ActivationPolicy::regular ? 1 : 0)
                << c.name << ": activated only on becoming regular";
        }
    }
}

class DockPresenceTest : public ::testing::Test {
protected:
    FakeApplicationWindows windows;
    FakeClock clock;
    DockPresence dock{windows, clock};
};

TEST_F(DockPresenceTest, FirstDecisionComesOneSecondAfterStart)
{
    windows.list = {mainWindow};
    dock.start();
    settle();
    clock.advance(999ms);
    settle();
    EXPECT_EQ(windows.policy, ActivationPolicy::accessory);

    clock.advance(1ms);
    settle();
    EXPECT_EQ(windows.policy, ActivationPolicy::regular);
    EXPECT_EQ(windows.activations, 1);
}

TEST_F(DockPresenceTest, OpeningAndClosingTheMainWindowSwitchesThePolicy)
{
    dock.start();
    windows.list = {overlay};
    windows.becomeKey(overlay);
    EXPECT_TRUE(windows.policyChanges.empty()) << "a panel becoming key changes nothing";

    windows.list = {overlay, mainWindow};
    windows.becomeKey(mainWindow);
    EXPECT_EQ(windows.policy, ActivationPolicy::regular) << "at once";
    EXPECT_EQ(windows.activations, 1);

    // Still listed and visible while it closes.
    windows.close(mainWindow);
    EXPECT_EQ(windows.policy, ActivationPolicy::regular) << "decided after the notification";
    settle();
    EXPECT_EQ(windows.policy, ActivationPolicy::accessory);

    windows.close(overlay);
    settle();
    EXPECT_EQ(windows.policyChanges.size(), 2u) << "a closing panel changes nothing";
}

TEST_F(DockPresenceTest, DestroyedBeforeItsFirstDecisionDoesNothing)
{
    auto owned = std::make_unique<DockPresence>(windows, clock);
    windows.list = {mainWindow};
    owned->start();
    settle();
    owned.reset();
    settle();
    clock.advance(2s);
    windows.becomeKey(mainWindow);
    settle();
    EXPECT_TRUE(windows.policyChanges.empty());
}

} // namespace
} // namespace murvel::test
