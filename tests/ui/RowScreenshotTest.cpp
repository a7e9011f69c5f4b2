#include "app/Permissions.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInputService.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakePrivacyAccess.h"
#include "fakes/MemorySettings.h"
#include "shortcuts/HotKeys.h"
#include "shortcuts/ShortcutCenter.h"
#include "support/EventLoop.h"
#include "ui/AccessibilityRow.h"
#include "ui/LanguageRow.h"
#include "ui/LoginItemRow.h"
#include "ui/MicrophoneRow.h"
#include "ui/ShortcutRow.h"

#include <QDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

// Pictures of the rows for people to look at; nothing compares them.
void saveScreenshot(QWidget& page, const QString& name)
{
    page.resize(560, page.sizeHint().height());
    page.show();
    settle();
    const QString folder = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(page.grab().save(folder + QLatin1Char('/') + name));
}

TEST(RowScreenshots, SettingsAndSetupFlow)
{
    FakePrivacyAccess system;
    system.microphone = MicrophoneStatus::authorized;
    Permissions permissions(system);
    permissions.refresh();
    MemorySettings settings;
    FakeInputService input;
    FakeClock clock;
    HotKeys hotKeys(input);
    ShortcutCenter center(hotKeys, clock, settings);
    FakeLoginItem loginItem;
    loginItem.failsChanges = true;

    QWidget settingsPage;
    auto* rows = new QVBoxLayout(&settingsPage);
    rows->addWidget(new MicrophoneRow(permissions));
    rows->addWidget(new AccessibilityRow(permissions));
    rows->addWidget(new ShortcutRow(center, settings, input));
    auto* login = new LoginItemRow(loginItem);
    rows->addWidget(login);
    rows->addWidget(new LanguageRow(settings));
    login->setWanted(true);
    saveScreenshot(settingsPage, QStringLiteral("settings-rows.png"));

    QWidget setupPage;
    auto* steps = new QVBoxLayout(&setupPage);
    steps->addWidget(new MicrophoneRow(permissions, 1, false));
    steps->addWidget(new AccessibilityRow(permissions, 2, true));
    steps->addWidget(new LoginItemRow(loginItem, true));
    saveScreenshot(setupPage, QStringLiteral("setup-rows.png"));
}

} // namespace
} // namespace murvel::test
