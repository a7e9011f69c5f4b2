#include "fakes/FakeLoginItem.h"
#include "support/ScreenReaderToggle.h"
#include "ui/LoginItemRow.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Status = LoginItem::Status;
using Calls = std::vector<std::string>;

TEST(LoginItemRow, SettingTheSwitchActsOnTheLoginItemAndShowsTheRealState)
{
    const struct {
        const char* name;
        Status initial;
        bool fails;
        bool wanted;
        Calls calls;
        Status status;
        bool hasProblem;
    } cases[] = {
        {"turning on registers", Status::notRegistered, false, true, {"register"}, Status::enabled, false},
        {"turning off unregisters", Status::enabled, false, false, {"unregister"}, Status::notRegistered, false},
        {"the same state only refreshes", Status::enabled, false, true, {}, Status::enabled, false},
        {"off while off only refreshes", Status::notRegistered, false, false, {}, Status::notRegistered, false},
        {"pending approval opens the settings", Status::requiresApproval, false, true, {"open settings"},
         Status::requiresApproval, false},
        {"a failed register stays off", Status::notRegistered, true, true, {"register"}, Status::notRegistered, true},
        {"a failed unregister stays on", Status::enabled, true, false, {"unregister"}, Status::enabled, true},
    };
    for (const auto& c : cases) {
        FakeLoginItem item;
        item.current = c.initial;
        item.failsChanges = c.fails;
        LoginItemRow row(item);
        row.setWanted(c.wanted);
        EXPECT_EQ(item.calls, c.calls) << c.name;
        EXPECT_EQ(row.status(), c.status) << c.name;
        EXPECT_EQ(row.toggle()->isChecked(), c.status == Status::enabled) << c.name;
        EXPECT_EQ(row.problem().has_value(), c.hasProblem) << c.name;
        EXPECT_EQ(row.content().tint, c.hasProblem || c.status == Status::requiresApproval ? Tint::orange : Tint::secondary)
            << c.name;
    }
}

// A screen reader toggles the switch without clicking it; a refused change shows the real state again.
TEST(LoginItemRow, AScreenReaderTurnsItOnAndOff)
{
    FakeLoginItem item;
    LoginItemRow row(item, true);
    ASSERT_TRUE(toggleAsScreenReader(*row.toggle()));
    EXPECT_EQ(item.calls, Calls{"register"});
    EXPECT_TRUE(row.toggle()->isChecked());

    ASSERT_TRUE(toggleAsScreenReader(*row.toggle()));
    EXPECT_EQ(item.calls, (Calls{"register", "unregister"}));
    EXPECT_FALSE(row.toggle()->isChecked());

    item.failsChanges = true;
    ASSERT_TRUE(toggleAsScreenReader(*row.toggle()));
    EXPECT_EQ(item.calls, (Calls{"register", "unregister", "register"}));
    EXPECT_FALSE(row.toggle()->isChecked());
    EXPECT_TRUE(row.problem());
}

TEST(LoginItemRow, FailureTextStaysUntilARefreshFindsAnotherStatus)
{
    FakeLoginItem item;
    item.failsChanges = true;
    LoginItemRow row(item);
    row.toggle()->click();
    ASSERT_EQ(row.content().detail, LoginItemRow::failureText(QStringLiteral("~/.config/autostart")));
    EXPECT_FALSE(row.toggle()->isChecked());

    row.refreshStatus();
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(row.content().detail, LoginItemRow::failureText(QStringLiteral("~/.config/autostart")));

    // The user turned it on in the desktop's settings and came back.
    item.current = Status::enabled;
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(row.problem());
    EXPECT_TRUE(row.toggle()->isChecked());
}

TEST(LoginItemRow, ASuccessfulChangeClearsAnEarlierFailure)
{
    FakeLoginItem item;
    item.failsChanges = true;
    LoginItemRow row(item);
    row.setWanted(true);
    ASSERT_TRUE(row.problem());
    item.failsChanges = false;
    row.setWanted(true);
    EXPECT_FALSE(row.problem());
    EXPECT_TRUE(row.toggle()->isChecked());
}

TEST(LoginItemRow, ReadsTheStatusAgainWhenShown)
{
    FakeLoginItem item;
    LoginItemRow row(item, true);
    EXPECT_FALSE(row.toggle()->isChecked());
    item.current = Status::enabled;
    row.show();
    EXPECT_TRUE(row.toggle()->isChecked());
}

} // namespace
} // namespace murvel::test
