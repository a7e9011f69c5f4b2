#include "app/AppUpdater.h"
#include "app/History.h"
#include "app/Translations.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakeUpdateFramework.h"
#include "support/AppFakes.h"
#include "support/ScreenReaderToggle.h"
#include "ui/FormSection.h"
#include "ui/Row.h"
#include "ui/SettingsPane.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using State = SettingsPane::UpdateState;

const QString unavailable = QStringLiteral("Updates are not available in this version");

TEST(SettingsPaneTexts, UpdatesRowFollowsTheUpdater)
{
    struct Case {
        State state;
        QString running;
        QString detail;
        std::optional<QString> button;
        bool automaticToggle;
    };
    const Case cases[] = {
        {{}, QStringLiteral("1.4"), QStringLiteral("Version 1.4"), QStringLiteral("Check for Updates…"), true},
        // No short version in the build.
        {{}, QString(), QStringLiteral("Version "), QStringLiteral("Check for Updates…"), true},
        {{.availableUpdateVersion = QStringLiteral("1.5")}, QStringLiteral("1.4"), QStringLiteral("Version 1.5 is available"),
         QStringLiteral("Update…"), true},
        {{.hasRequiredUpdate = true}, QStringLiteral("1.4"), QStringLiteral("Version 1.4"), QStringLiteral("Update…"), false},
        // The reason wins over everything else and leaves no control.
        {{.unavailableReason = unavailable, .availableUpdateVersion = QStringLiteral("1.5"), .hasRequiredUpdate = true},
         QStringLiteral("1.4"), unavailable, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        EXPECT_EQ(SettingsPane::updatesDetail(c.state, c.running), c.detail);
        EXPECT_EQ(SettingsPane::updateButtonTitle(c.state), c.button);
        EXPECT_EQ(SettingsPane::showsAutomaticCheckToggle(c.state), c.automaticToggle);
    }
}

TEST(SettingsPaneTexts, SaveHistoryDetailNamesTheLimit)
{
    EXPECT_EQ(SettingsPane::saveHistoryDetail(),
              QStringLiteral("Keep up to 500 entries on this computer, never uploaded. Turning this off deletes saved "
                             "history and temporarily keeps only the latest result."));
}

// The model over fakes with its history in a file of a temporary folder.
class SettingsPaneTest : public ::testing::Test, public AppFakes {
protected:
    ~SettingsPaneTest() override
    {
        pane.reset();
        model.shutdown();
        settle();
    }

    QString path() const { return folder.path() + QStringLiteral("/History.json"); }

    SettingsPane& makePane()
    {
        pane = std::make_unique<SettingsPane>(model, SettingsPane::Services{settings, input, loginItem});
        pane->resize(600, 900);
        pane->show();
        settle();
        return *pane;
    }

    AppUpdater& makeUpdater(AppUpdater::BundleInfo bundle)
    {
        updater = std::make_unique<AppUpdater>(model.dictation(), framework, settings, std::move(bundle));
        model.setUpdater(updater.get());
        settle();
        return *updater;
    }

    QPushButton* confirmationButton(const QString& text) const
    {
        for (QAbstractButton* button : pane->confirmation()->buttons()) {
            if (button->text() == text)
                return qobject_cast<QPushButton*>(button);
        }
        return nullptr;
    }

    static inline const QString feed = QStringLiteral("https://updates.example.org/murvel/feed.json");
    QTemporaryDir folder;
    History history{path(), settings};
    AppModel model{history, services()};
    FakeLoginItem loginItem;
    FakeUpdateFramework framework;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<SettingsPane> pane;
};

TEST_F(SettingsPaneTest, TurningSavingOffWithHistoryAsksFirst)
{
    history.add(QStringLiteral("first"));
    history.add(QStringLiteral("second"));
    ASSERT_TRUE(QFileInfo::exists(path()));
    makePane();
    ASSERT_TRUE(pane->saveHistoryToggle().isChecked());

    pane->saveHistoryToggle().click();
    settle();
    ASSERT_TRUE(pane->confirmsForgetting());
    EXPECT_EQ(pane->confirmation()->text(), QStringLiteral("Stop Saving History?"));
    EXPECT_TRUE(pane->saveHistoryToggle().isChecked());
    EXPECT_TRUE(history.isSaved());

    pane->confirmation()->button(QMessageBox::Cancel)->click();
    settle();
    EXPECT_FALSE(pane->confirmsForgetting());
    EXPECT_TRUE(pane->saveHistoryToggle().isChecked());
    EXPECT_TRUE(history.isSaved());
    EXPECT_TRUE(QFileInfo::exists(path()));
    EXPECT_EQ(history.entries().size(), 2);

    ASSERT_TRUE(toggleAsScreenReader(pane->saveHistoryToggle()));
    settle();
    ASSERT_TRUE(pane->confirmsForgetting());
    confirmationButton(QStringLiteral("Turn Off and Delete"))->click();
    settle();
    EXPECT_FALSE(pane->confirmsForgetting());
    EXPECT_FALSE(pane->saveHistoryToggle().isChecked());
    EXPECT_FALSE(history.isSaved());
    EXPECT_FALSE(QFileInfo::exists(path()));
    ASSERT_EQ(history.entries().size(), 1);
    EXPECT_EQ(history.entries().first().text, QStringLiteral("second"));
}

TEST_F(SettingsPaneTest, EmptyHistoryTurnsOffAndOnAtOnce)
{
    makePane();
    pane->saveHistoryToggle().click();
    settle();
    EXPECT_FALSE(pane->confirmsForgetting());
    EXPECT_FALSE(history.isSaved());

    pane->saveHistoryToggle().click();
    settle();
    EXPECT_TRUE(history.isSaved());
    EXPECT_TRUE(pane->saveHistoryToggle().isChecked());
}

TEST_F(SettingsPaneTest, UpdatesSectionComesWithTheUpdater)
{
    makePane();
    EXPECT_EQ(pane->updatesSection(), nullptr);

    makeUpdater({feed, "100"}).start();
    settle();
    ASSERT_NE(pane->updatesSection(), nullptr);
    EXPECT_EQ(pane->updatesRow()->content().title, QStringLiteral("Software Updates"));
    EXPECT_TRUE(pane->updateButton()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->updateButton()->text(), QStringLiteral("Check for Updates…"));
    EXPECT_TRUE(pane->updateButton()->isEnabled());
    ASSERT_TRUE(pane->automaticCheckToggle()->isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->automaticCheckToggle()->isChecked());

    ASSERT_TRUE(toggleAsScreenReader(*pane->automaticCheckToggle()));
    settle();
    EXPECT_EQ(framework.controller->automaticSettings, std::vector<bool>{false});
    EXPECT_FALSE(pane->automaticCheckToggle()->isChecked());
    pane->updateButton()->click();
    EXPECT_EQ(framework.controller->checks, 1);

    // The framework says no check may start now, as while an installation is under way.
    framework.controller->setCanCheck(false);
    settle();
    EXPECT_FALSE(pane->updateButton()->isEnabled());

    model.setUpdater(nullptr);
    updater.reset();
    settle();
    EXPECT_EQ(pane->updatesSection(), nullptr);
}

TEST_F(SettingsPaneTest, RequiredUpdateHidesTheAutomaticCheck)
{
    settings.setValue(AppUpdater::requirementKey, QVariantMap{{QStringLiteral("version"), QStringLiteral("200")},
                                                              {QStringLiteral("displayVersion"), QStringLiteral("2.0")},
                                                              {QStringLiteral("feed"), feed}});
    makePane();
    makeUpdater({feed, "100"}).start();
    settle();
    EXPECT_EQ(pane->updateButton()->text(), QStringLiteral("Update…"));
    EXPECT_FALSE(pane->automaticCheckToggle()->isVisibleTo(pane.get()));
}

TEST_F(SettingsPaneTest, UnavailableUpdatesOfferNoControls)
{
    makePane();
    makeUpdater({std::nullopt, "100"}).start();
    settle();
    EXPECT_EQ(pane->updatesRow()->content().detail, unavailable);
    EXPECT_FALSE(pane->updateButton()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->automaticCheckToggle()->isVisibleTo(pane.get()));
}

TEST_F(SettingsPaneTest, SpeaksChinese)
{
    history.add(QStringLiteral("words"));
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    makePane();
    pane->saveHistoryToggle().click();
    settle();
    const QString title = pane->confirmation()->text();
    pane->confirmation()->button(QMessageBox::Cancel)->click();
    settle();
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_EQ(title, QString::fromUtf8("停止保存历史记录？"));
    EXPECT_TRUE(history.isSaved());
}

// Pictures of the pane for people to look at; nothing compares them.
TEST_F(SettingsPaneTest, SavesScreenshots)
{
    const QString screenshots = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    makeUpdater({feed, "100"}).start();
    makePane();
    EXPECT_TRUE(pane->grab().save(screenshots + QStringLiteral("/settings.png")));

    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    makePane();
    EXPECT_TRUE(pane->grab().save(screenshots + QStringLiteral("/settings-zh_CN.png")));
    useInterfaceLocale(QLocale(QLocale::English));
}

} // namespace
} // namespace murvel::test
