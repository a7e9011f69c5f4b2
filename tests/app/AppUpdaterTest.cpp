#include "app/AppUpdater.h"
#include "app/Translations.h"
#include "fakes/FakeUpdateFramework.h"
#include "support/DictationRig.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Phase = Dictation::Phase;

const QString feed = QStringLiteral("https://updates.example.org/murvel/feed.json");
const QString runningVersion = QStringLiteral("100");

UpdateItem criticalItem()
{
    UpdateItem item;
    item.signingValidation = UpdateItem::SigningValidation::success;
    item.isCritical = true;
    item.fileUrl = QUrl(QStringLiteral("https://updates.example.org/murvel/Murvel-2.0.deb"));
    item.versionString = QStringLiteral("200");
    item.displayVersionString = QStringLiteral("2.0");
    return item;
}

QVariantMap record(const QString& version, const QString& displayVersion, const QString& feedText)
{
    return {{QStringLiteral("version"), version},
            {QStringLiteral("displayVersion"), displayVersion},
            {QStringLiteral("feed"), feedText}};
}

// An updater over the fake framework, beside a dictation of its own.
struct UpdaterRig {
    explicit UpdaterRig(AppUpdater::BundleInfo bundle = {feed, runningVersion})
        : updater(std::make_unique<AppUpdater>(dictation.dictation, framework, dictation.settings, std::move(bundle)))
    {
    }

    FakeUpdaterController& controller() { return *framework.controller; }
    UpdaterDelegate& updaterSide() { return controller().updater; }
    UserDriverDelegate& userDriverSide() { return controller().userDriver; }
    std::optional<QVariantMap> storedRecord() const
    {
        return dictation.settings.dictionaryValue(AppUpdater::requirementKey);
    }

    DictationRig dictation;
    FakeUpdateFramework framework;
    std::unique_ptr<AppUpdater> updater;
};

TEST(AppUpdaterFeed, OnlyAPlainHttpsFeedToANamedHostStartsTheUpdater)
{
    struct Row {
        std::optional<QString> feed;
        bool accepted;
    };
    const Row rows[] = {
        {feed, true},
        {QStringLiteral("https://updates.example.org:8443/feed.json?channel=stable"), true},
        {std::nullopt, false},
        {QString(), false},
        {QStringLiteral("http://updates.example.org/feed.json"), false},
        {QStringLiteral("HTTPS://updates.example.org/feed.json"), false},
        {QStringLiteral("Https://updates.example.org/feed.json"), false},
        {QStringLiteral("https:///feed.json"), false},
        {QStringLiteral("https://reader@updates.example.org/feed.json"), false},
        {QStringLiteral("https://reader:secret@updates.example.org/feed.json"), false},
        {QStringLiteral("https://updates example.org/feed.json"), false},
        {QStringLiteral("feed.json"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.feed.value_or(QStringLiteral("<absent>")).toStdString());
        UpdaterRig rig({row.feed, runningVersion});
        rig.dictation.settings.setValue(AppUpdater::requirementKey, record("200", "2.0", "elsewhere"));
        rig.updater->start();

        EXPECT_EQ(rig.framework.feeds.size(), row.accepted ? 1u : 0u);
        EXPECT_EQ(rig.updater->canCheckForUpdates(), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(rig.updater->unavailableReason(), std::nullopt);
            continue;
        }
        EXPECT_EQ(rig.updater->unavailableReason(), QStringLiteral("Updates are not available in this version"));
        EXPECT_TRUE(rig.storedRecord().has_value()) << "the record is left alone";
        rig.updater->checkForUpdates(); // nothing to ask
        EXPECT_FALSE(rig.updater->canCheckNow());
    }
}

TEST(AppUpdaterFeed, StartMakesOneControllerStartsItAndMirrorsItsProperties)
{
    UpdaterRig rig;
    int canCheckChanges = 0;
    QObject::connect(rig.updater.get(), &AppUpdater::canCheckForUpdatesChanged, [&] { ++canCheckChanges; });
    EXPECT_FALSE(rig.updater->canCheckForUpdates());
    EXPECT_FALSE(rig.updater->automaticallyChecksForUpdates());

    rig.updater->start();
    rig.updater->start();
    ASSERT_EQ(rig.framework.feeds, std::vector<QUrl>{QUrl(feed)});
    EXPECT_EQ(rig.controller().starts, 1);
    EXPECT_EQ(rig.controller().checks, 0) << "no required update, no check at start";
    EXPECT_TRUE(rig.updater->canCheckForUpdates());
    EXPECT_TRUE(rig.updater->automaticallyChecksForUpdates());

    rig.controller().setCanCheck(false);
    rig.controller().setAutomatic(false);
    rig.controller().setAutomatic(false);
    EXPECT_FALSE(rig.updater->canCheckForUpdates());
    EXPECT_FALSE(rig.updater->automaticallyChecksForUpdates());
    EXPECT_EQ(canCheckChanges, 2) << "true at start, then false; unchanged values are not told";
}

TEST(AppUpdaterRequirement, AStoredRecordIsKeptOnlyForThisFeedAndANewerVersion)
{
    struct Row {
        const char* name;
        std::optional<QVariant> stored;
        std::optional<QString> bundleVersion;
        std::optional<QString> required; // nothing: the record is removed
    };
    const Row rows[] = {
        {"newer", QVariant(record("200", "2.0", feed)), runningVersion, QStringLiteral("2.0")},
        {"newer by its parts", QVariant(record("100.1", "1.0.1", feed)), runningVersion, QStringLiteral("1.0.1")},
        {"no display version",
         QVariant(QVariantMap{{QStringLiteral("version"), QStringLiteral("200")}, {QStringLiteral("feed"), feed}}),
         runningVersion, QStringLiteral("200")},
        {"same version", QVariant(record("100", "1.0", feed)), runningVersion, std::nullopt},
        {"older version", QVariant(record("99", "0.9", feed)), runningVersion, std::nullopt},
        {"older feed", QVariant(record("200", "2.0", "https://old.example.org/feed.json")), runningVersion,
         std::nullopt},
        {"no feed",
         QVariant(QVariantMap{{QStringLiteral("version"), QStringLiteral("200")},
                              {QStringLiteral("displayVersion"), QStringLiteral("2.0")}}),
         runningVersion, std::nullopt},
        {"no version",
         QVariant(QVariantMap{{QStringLiteral("displayVersion"), QStringLiteral("2.0")}, {QStringLiteral("feed"), feed}}),
         runningVersion, std::nullopt},
        {"a value that is not a string",
         QVariant(QVariantMap{{QStringLiteral("version"), QStringLiteral("200")},
                              {QStringLiteral("displayVersion"), 2},
                              {QStringLiteral("feed"), feed}}),
         runningVersion, std::nullopt},
        {"not a dictionary", QVariant(QStringLiteral("200")), runningVersion, std::nullopt},
        {"no running version", QVariant(record("200", "2.0", feed)), std::nullopt, std::nullopt},
        {"absent", std::nullopt, runningVersion, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UpdaterRig rig({feed, row.bundleVersion});
        if (row.stored)
            rig.dictation.settings.setValue(AppUpdater::requirementKey, *row.stored);
        rig.updater->start();

        EXPECT_EQ(rig.updater->requiredUpdateVersion(), row.required);
        EXPECT_EQ(rig.dictation.settings.contains(AppUpdater::requirementKey), row.required.has_value());
        EXPECT_EQ(rig.controller().checks, row.required ? 1 : 0) << "a pending required update is checked at once";
        EXPECT_EQ(rig.updater->blockerTitle(),
                  row.required ? std::optional(QStringLiteral("Update Murvel to Continue Dictating")) : std::nullopt);
    }
}

TEST(AppUpdaterRequirement, TheCheckAtStartDoesNotWaitForTheDictation)
{
    UpdaterRig rig;
    rig.dictation.settings.setValue(AppUpdater::requirementKey, record("200", "2.0", feed));
    enterPhase(rig.dictation, Phase::recording);
    rig.updater->start();
    EXPECT_EQ(rig.controller().checks, 1);
}

TEST(AppUpdaterRequirement, OnlyASignedCriticalInstallableItemBecomesRequired)
{
    struct Row {
        const char* name;
        void (*change)(UpdateItem&);
        bool required;
    };
    const Row rows[] = {
        {"signed, critical, with a download", [](UpdateItem&) {}, true},
        {"not critical", [](UpdateItem& item) { item.isCritical = false; }, false},
        {"information only", [](UpdateItem& item) { item.isInformationOnly = true; }, false},
        {"no download", [](UpdateItem& item) { item.fileUrl.reset(); }, false},
        {"signature not validated",
         [](UpdateItem& item) { item.signingValidation = UpdateItem::SigningValidation::unknown; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UpdaterRig rig;
        rig.updater->start();
        UpdateItem item = criticalItem();
        row.change(item);
        rig.updaterSide().didFindValidUpdate(item);

        if (!row.required) {
            EXPECT_FALSE(rig.updater->hasRequiredUpdate());
            EXPECT_FALSE(rig.storedRecord().has_value());
            continue;
        }
        EXPECT_EQ(rig.updater->requiredUpdateVersion(), QStringLiteral("2.0"));
        EXPECT_EQ(rig.storedRecord(), record("200", "2.0", feed));
    }
}

TEST(AppUpdaterRequirement, AWrittenRecordBlocksTheNextRunUntilItsVersionRuns)
{
    {
        UpdaterRig first;
        first.updater->start();
        first.updaterSide().didFindValidUpdate(criticalItem());
        EXPECT_EQ(first.controller().checks, 0);
        UpdaterRig next;
        next.dictation.settings.setValue(AppUpdater::requirementKey, *first.storedRecord());
        next.updater->start();
        EXPECT_EQ(next.updater->requiredUpdateVersion(), QStringLiteral("2.0"));
    }
    UpdaterRig updated({feed, QStringLiteral("200")});
    updated.dictation.settings.setValue(AppUpdater::requirementKey, record("200", "2.0", feed));
    updated.updater->start();
    EXPECT_FALSE(updated.updater->hasRequiredUpdate());
    EXPECT_FALSE(updated.storedRecord().has_value());
}

TEST(AppUpdaterChecks, ABusyDictationOrAnInstallationRefusesEveryCheck)
{
    struct Row {
        const char* name;
        std::function<void(UpdaterRig&)> enter;
        bool refused;
        bool controlsEnabled; // the phase is idle: the updater itself refuses
    };
    const Row rows[] = {
        {"idle", [](UpdaterRig&) {}, false, true},
        {"recording", [](UpdaterRig& rig) { enterPhase(rig.dictation, Phase::recording); }, true, false},
        {"finishing", [](UpdaterRig& rig) { enterPhase(rig.dictation, Phase::finishing); }, true, false},
        {"inserting", [](UpdaterRig& rig) { enterPhase(rig.dictation, Phase::inserting); }, true, false},
        {"restoring the clipboard", [](UpdaterRig& rig) { rig.dictation.insertion.restoring = true; }, true, true},
        {"installing", [](UpdaterRig& rig) { rig.updaterSide().willInstallUpdate(criticalItem()); }, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UpdaterRig rig;
        rig.updater->start();
        row.enter(rig);

        EXPECT_EQ(rig.updater->canCheckNow(), row.controlsEnabled);
        rig.updater->checkForUpdates();
        EXPECT_EQ(rig.controller().checks, row.controlsEnabled ? 1 : 0);
        const std::optional<UpdateError> refusal = rig.updaterSide().mayPerformUpdateCheck();
        if (row.refused)
            EXPECT_EQ(refusal, (UpdateError{QStringLiteral("org.murvel.Murvel.updates"), 1,
                                            QStringLiteral("Check for updates after dictation finishes.")}));
        else
            EXPECT_EQ(refusal, std::nullopt);
        rig.dictation.insertion.finishRestoring();
        rig.dictation.insertion.releasePaste();
        settle();
    }
}

TEST(AppUpdaterChecks, NoCheckWhileTheUpdaterCannotCheck)
{
    UpdaterRig rig;
    rig.updater->start();
    rig.controller().setCanCheck(false);
    EXPECT_FALSE(rig.updater->canCheckNow());
    rig.updater->checkForUpdates();
    EXPECT_EQ(rig.controller().checks, 0);
}

TEST(AppUpdaterChecks, TheRefusalAndTheBlockerReadInChinese)
{
    UpdaterRig rig;
    rig.updater->start();
    rig.updaterSide().didFindValidUpdate(criticalItem());
    enterPhase(rig.dictation, Phase::recording);
    MemorySettings language;
    language.setValue("AppleLanguages", QStringList{"zh-Hans"});
    useInterfaceLocale(interfaceLocale(language));
    const auto refusal = rig.updaterSide().mayPerformUpdateCheck();
    const auto title = rig.updater->blockerTitle();
    useInterfaceLocale(QLocale(QLocale::English));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->localizedDescription, QString::fromUtf8("请在听写结束后再检查更新。"));
    EXPECT_EQ(title, QString::fromUtf8("更新 Murvel 后才能继续听写"));
}

TEST(AppUpdaterChecks, AutomaticChecksCannotBeChangedWhileAnUpdateIsRequired)
{
    UpdaterRig rig;
    rig.updater->start();
    rig.updater->setAutomaticallyChecks(false);
    EXPECT_EQ(rig.controller().automaticSettings, std::vector<bool>{false});
    EXPECT_FALSE(rig.updater->automaticallyChecksForUpdates()) << "the mirror follows the updater";

    rig.updaterSide().didFindValidUpdate(criticalItem());
    rig.updater->setAutomaticallyChecks(true);
    EXPECT_EQ(rig.controller().automaticSettings, std::vector<bool>{false});
    EXPECT_FALSE(rig.updater->automaticallyChecksForUpdates());
}

TEST(AppUpdaterInstall, TheBlockerSaysAnInstallationRunsUntilTheCycleEnds)
{
    UpdaterRig rig;
    rig.updater->start();
    rig.updaterSide().didFindValidUpdate(criticalItem());
    rig.updaterSide().willInstallUpdate(criticalItem());
    EXPECT_TRUE(rig.updater->isInstalling());
    EXPECT_EQ(rig.updater->blockerTitle(), QStringLiteral("Preparing to Install an Update…"));
    EXPECT_FALSE(rig.updater->canCheckNow());

    rig.updaterSide().didFinishUpdateCycle(std::nullopt);
    EXPECT_FALSE(rig.updater->isInstalling());
    EXPECT_EQ(rig.updater->blockerTitle(), QStringLiteral("Update Murvel to Continue Dictating"));
}

TEST(AppUpdaterInstall, AnIdleDictationLetsTheRelaunchGoAheadAtOnce)
{
    UpdaterRig rig;
    rig.updater->start();
    int relaunches = 0;
    EXPECT_FALSE(rig.updaterSide().shouldPostponeRelaunch(criticalItem(), [&] { ++relaunches; }));
    settle();
    EXPECT_TRUE(rig.updater->isInstalling());
    EXPECT_EQ(relaunches, 0) << "the framework relaunches by itself";
}

TEST(AppUpdaterInstall, TheRelaunchWaitsForTheInsertionAndTheClipboardRestoration)
{
    UpdaterRig rig;
    rig.updater->start();
    enterPhase(rig.dictation, Phase::inserting);
    int relaunches = 0;
    EXPECT_TRUE(rig.updaterSide().shouldPostponeRelaunch(criticalItem(), [&] { ++relaunches; }));
    EXPECT_TRUE(rig.updater->isInstalling());

    rig.dictation.insertion.restoring = true;
    rig.dictation.insertion.releasePaste();
    settle();
    EXPECT_EQ(rig.dictation.dictation.phase(), Phase::idle);
    EXPECT_EQ(relaunches, 0) << "the user's clipboard is not back yet";

    rig.dictation.insertion.finishRestoring();
    settle();
    EXPECT_EQ(relaunches, 1);
    rig.updaterSide().didFinishUpdateCycle(std::nullopt);
    settle();
    EXPECT_EQ(relaunches, 1);
}

TEST(AppUpdaterInstall, AWaitingRelaunchIsDroppedWhenTheCycleEndsOrTheUpdaterGoes)
{
    for (const bool updaterGoes : {false, true}) {
        SCOPED_TRACE(updaterGoes ? "updater destroyed" : "cycle ended");
        UpdaterRig rig;
        rig.updater->start();
        enterPhase(rig.dictation, Phase::recording);
        int relaunches = 0;
        ASSERT_TRUE(rig.updaterSide().shouldPostponeRelaunch(criticalItem(), [&] { ++relaunches; }));
        settle();
        if (updaterGoes) {
            rig.updater.reset();
        } else {
            rig.updaterSide().didFinishUpdateCycle(std::nullopt);
            EXPECT_FALSE(rig.updater->isInstalling());
        }
        rig.dictation.dictation.finish();
        settle();
        EXPECT_EQ(rig.dictation.dictation.phase(), Phase::idle);
        EXPECT_EQ(relaunches, 0);
    }
}

TEST(AppUpdaterReminders, ABackgroundUpdateIsLeftToTheApplicationUnlessInFocusOrCritical)
{
    UpdaterRig rig;
    rig.updater->start();
    UserDriverDelegate& driver = rig.userDriverSide();
    UpdateItem ordinary = criticalItem();
    ordinary.isCritical = false;
    EXPECT_TRUE(driver.supportsGentleScheduledUpdateReminders());
    EXPECT_FALSE(driver.shouldHandleShowingScheduledUpdate(ordinary, false));
    EXPECT_TRUE(driver.shouldHandleShowingScheduledUpdate(ordinary, true));
    EXPECT_TRUE(driver.shouldHandleShowingScheduledUpdate(criticalItem(), false));
}

TEST(AppUpdaterReminders, AnUpdateLeftToTheApplicationIsOfferedUntilAttendedOrTheSessionEnds)
{
    UpdaterRig rig;
    rig.updater->start();
    UserDriverDelegate& driver = rig.userDriverSide();

    driver.willHandleShowingUpdate(true, criticalItem());
    EXPECT_EQ(rig.updater->availableUpdateVersion(), std::nullopt) << "the standard window shows it";

    driver.willHandleShowingUpdate(false, criticalItem());
    EXPECT_EQ(rig.updater->availableUpdateVersion(), QStringLiteral("2.0"));
    driver.didReceiveUserAttention(criticalItem());
    EXPECT_EQ(rig.updater->availableUpdateVersion(), std::nullopt);

    driver.willHandleShowingUpdate(false, criticalItem());
    driver.willFinishUpdateSession();
    EXPECT_EQ(rig.updater->availableUpdateVersion(), std::nullopt);
}

} // namespace
} // namespace murvel::test
