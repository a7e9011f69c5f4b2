#include "asr/SpeechModelRuntime.h"
#include "common/AppAnalytics.h"
#include "common/MurvelError.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePackStores.h"
#include "fakes/FakeSpeechRuntime.h"
#include "fakes/MemorySettings.h"
#include "platform/HttpTransfer.h"
#include "support/EventLoop.h"
#include "support/FakeAnalytics.h"
#include "support/VoicePackSteps.h"
#include "voicepack/VoicePack.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <set>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Phase = VoicePack::Phase;
using Stage = ModelDownloadProgress::Stage;
constexpr VoicePackSize standard = VoicePackSize::standard;
constexpr VoicePackSize light = VoicePackSize::light;

std::string directoryOf(VoicePackSize size)
{
    return size.model().defaultDirectory().toStdString();
}

qint64 totalOf(VoicePackSize size)
{
    return size.model().totalBytes();
}

class VoicePackTest : public ::testing::Test {
protected:
    VoicePackTest()
    {
        runtime->setScript({.tokens = {11}});
        analytics.start();
    }

    void TearDown() override
    {
        if (pack) {
            pack->cancelAll();
            runtime->loadGate().open();
            const auto working = [&] {
                return pack->isWaking() || (VoicePack::isBusy(pack->phase()) && pack->phase() != Phase::checking);
            };
            EXPECT_TRUE(waitUntil([&] { return !working(); }, 5s));
            settle();
        }
        pack.reset();
        settle();
    }

    VoicePack& make()
    {
        pack = std::make_unique<VoicePack>(stores.factory(), runtime, settings, analytics, clock);
        pack->canChange = [this] { return dictationIdle; };
        pack->onReadyAfterDownload = [this] { ++announcements; };
        statistics.client->sent.clear();
        return *pack;
    }

    void refresh() { ASSERT_TRUE(refreshVoicePack(*pack)); }

    void waitForPhase(Phase phase)
    {
        EXPECT_TRUE(waitForVoicePackPhase(*pack, phase)) << "phase " << int(pack->phase()) << ", wanted " << int(phase);
    }

    // The pack of `size` installed, chosen and loaded.
    VoicePack& readyWith(VoicePackSize size)
    {
        stores.pack(size).installed = true;
        settings.setValue(VoicePack::sizeKey, size.rawValue());
        make();
        refresh();
        pack->prepare();
        waitForPhase(Phase::ready);
        statistics.client->sent.clear();
        stores.log.clear();
        return *pack;
    }

    // The events of one name sent since the last clear, oldest first.
    std::vector<QVariantMap> events(const char* name) const
    {
        std::vector<QVariantMap> found;
        for (const AnalyticsEvent& event : statistics.client->sent) {
            if (event.name == QLatin1String(name))
                found.push_back(event.properties);
        }
        return found;
    }

    static void expectEvent(const QVariantMap& event, VoicePackSize size, const char* result,
                            const char* trigger = nullptr)
    {
        EXPECT_EQ(event.value(QStringLiteral("voice_pack")).toString(), size.rawValue());
        EXPECT_EQ(event.value(QStringLiteral("result")).toString(), QLatin1String(result));
        if (trigger)
            EXPECT_EQ(event.value(QStringLiteral("trigger")).toString(), QLatin1String(trigger));
    }

    // The idle release of a ready pack has fired.
    void restAfterIdleDelay()
    {
        settle();
        clock.advance(VoicePack::idleDelay);
        settle();
        ASSERT_TRUE(pack->isResting());
    }

    QString transcribeOnce()
    {
        QString result;
        bool done = false;
        [](Transcriber& transcriber, QString& result, bool& done) -> QCoro::Task<> {
            try {
                result = co_await transcriber.transcribe(std::vector<float>(16000, 0.01f), 0, true, {});
            } catch (const MurvelError& error) {
                result = error.errorDescription();
            } catch (const std::exception& error) {
                result = QString::fromUtf8(error.what());
            }
            done = true;
        }(pack->transcriber(), result, done);
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return result;
    }

    MemorySettings settings;
    FakeClock clock;
    FakePackStores stores;
    std::shared_ptr<FakeSpeechRuntime> runtime = std::make_shared<FakeSpeechRuntime>();
    FakeAnalytics statistics{settings};
    AppAnalytics& analytics = statistics.analytics;
    std::unique_ptr<VoicePack> pack;
    bool dictationIdle = true;
    int announcements = 0;
};

// Launch

TEST_F(VoicePackTest, FirstLaunchFindsNothingAndPrepareDoesNothing)
{
    make();
    EXPECT_EQ(pack->phase(), Phase::checking);
    refresh();
    EXPECT_EQ(pack->phase(), Phase::missing);
    EXPECT_FALSE(pack->current() || pack->size() || pack->isOnDisk());
    EXPECT_EQ(pack->progress(), (ModelDownloadProgress{Stage::downloading, 0, 0}));

    pack->prepare();
    settle();
    EXPECT_EQ(pack->phase(), Phase::missing);
    EXPECT_TRUE(statistics.client->sent.empty());
    EXPECT_TRUE(stores.log.isEmpty());
}

TEST_F(VoicePackTest, RefreshFindsTheInstalledSizeInUse)
{
    struct Row {
        const char* name;
        std::set<VoicePackSize::Value> installed;
        std::optional<QString> stored;
        std::optional<VoicePackSize> current;
        std::optional<VoicePackSize> size;
    };
    const Row rows[] = {
        {"light installed, nothing chosen: adopted", {VoicePackSize::light}, std::nullopt, light, light},
        {"unknown stored text reads as no choice", {VoicePackSize::light}, QStringLiteral("Light"), light, light},
        {"both installed, standard chosen", {VoicePackSize::standard, VoicePackSize::light}, QStringLiteral("standard"),
         standard, standard},
        {"both installed, light chosen", {VoicePackSize::standard, VoicePackSize::light}, QStringLiteral("light"),
         light, light},
        {"both installed, nothing chosen: the first", {VoicePackSize::standard, VoicePackSize::light}, std::nullopt,
         standard, standard},
        {"chosen size missing: the installed one serves, the choice stays", {VoicePackSize::standard},
         QStringLiteral("light"), standard, light},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings.remove(VoicePack::sizeKey);
        if (row.stored)
            settings.setValue(VoicePack::sizeKey, *row.stored);
        for (VoicePackSize size : VoicePackSize::allCases())
            stores.pack(size).installed = row.installed.contains(size);

        make();
        refresh();
        EXPECT_EQ(pack->phase(), Phase::missing);
        EXPECT_EQ(pack->current(), row.current);
        EXPECT_EQ(pack->size(), row.size);
        EXPECT_TRUE(pack->isOnDisk());
        EXPECT_EQ(analytics.voicePack(), row.current);
        EXPECT_EQ(settings.stringValue(VoicePack::sizeKey), row.size->rawValue());
        EXPECT_EQ(pack->progress(), (ModelDownloadProgress{Stage::downloading, 0, totalOf(*row.size)}));
    }
}

// Install

TEST_F(VoicePackTest, InstallDownloadsVerifiesLoadsAndAnnouncesOnce)
{
    settings.setValue(VoicePack::sizeKey, QStringLiteral("light"));
    stores.pack(light).holdsDownloads = true;
    make();
    refresh();

    pack->prepare();
    EXPECT_EQ(pack->phase(), Phase::downloading);
    ASSERT_EQ(events("model_download_started").size(), 1u);
    settle();
    ASSERT_TRUE(stores.isDownloading(light));

    stores.sendProgress(light, {Stage::downloading, 100, totalOf(light)});
    settle();
    EXPECT_EQ(pack->progress().completedBytes, 100);
    stores.sendProgress(light, {Stage::verifying, 200, totalOf(light)});
    settle();
    EXPECT_EQ(pack->phase(), Phase::verifying);
    stores.sendProgress(light, {Stage::downloading, 300, totalOf(light)});
    settle();
    EXPECT_EQ(pack->phase(), Phase::downloading);

    runtime->loadGate().close();
    stores.finishDownload(light);
    waitForPhase(Phase::loading);
    EXPECT_EQ(pack->current(), light);
    EXPECT_EQ(announcements, 0);
    runtime->loadGate().open();
    waitForPhase(Phase::ready);

    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(pack->transcriber().isLoaded());
    EXPECT_EQ(runtime->loadedDirectories().back(), directoryOf(light));
    EXPECT_FALSE(pack->problem());
    ASSERT_EQ(events("model_download_finished").size(), 1u);
    expectEvent(events("model_download_finished")[0], light, "succeeded");
    ASSERT_EQ(events("model_load_finished").size(), 1u);
    expectEvent(events("model_load_finished")[0], light, "succeeded", "launch");
}

TEST_F(VoicePackTest, PrepareWhileReadyReloadsWithoutDownloadOrAnnouncement)
{
    readyWith(standard);
    pack->prepare();
    EXPECT_EQ(pack->phase(), Phase::loading);
    waitForPhase(Phase::ready);
    EXPECT_TRUE(events("model_download_started").empty());
    EXPECT_EQ(announcements, 0);
    ASSERT_EQ(events("model_load_finished").size(), 1u);

    dictationIdle = false;
    pack->prepare();
    pack->remove();
    settle();
    EXPECT_EQ(pack->phase(), Phase::ready);
    EXPECT_TRUE(stores.log.isEmpty());
}

TEST_F(VoicePackTest, CancelledDownloadEndsMissingWithoutProblemAndIgnoresLateProgress)
{
    for (Stage stage : {Stage::downloading, Stage::verifying}) {
        SCOPED_TRACE(stage == Stage::verifying ? "verifying" : "downloading");
        settings.setValue(VoicePack::sizeKey, QStringLiteral("light"));
        stores.pack(light) = {.holdsDownloads = true, .progressOnStop = ModelDownloadProgress{Stage::downloading, 9, 9}};
        make();
        refresh();
        pack->prepare();
        settle();
        stores.sendProgress(light, {stage, 50, totalOf(light)});
        settle();
        ASSERT_EQ(pack->phase(), stage == Stage::verifying ? Phase::verifying : Phase::downloading);

        pack->cancelDownload();
        EXPECT_EQ(pack->phase(), Phase::cancellingDownload);
        waitForPhase(Phase::missing);
        EXPECT_EQ(stores.pack(light).cancelledDownloads, 1);
        EXPECT_EQ(pack->progress().completedBytes, 50) << "progress after the cancel was applied";
        EXPECT_FALSE(pack->problem());
        EXPECT_FALSE(pack->current());
        ASSERT_EQ(events("model_download_finished").size(), 1u);
        expectEvent(events("model_download_finished")[0], light, "cancelled");
        EXPECT_TRUE(events("model_load_finished").empty());
    }
}

TEST_F(VoicePackTest, DownloadCancelledBeforeItsFirstTurnStillEndsMissing)
{
    settings.setValue(VoicePack::sizeKey, QStringLiteral("light"));
    make();
    refresh();
    pack->prepare();
    pack->cancelDownload();
    waitForPhase(Phase::missing);
    EXPECT_FALSE(pack->problem());
    EXPECT_EQ(stores.pack(light).downloads, 0);
    expectEvent(events("model_download_finished").at(0), light, "cancelled");
}

TEST_F(VoicePackTest, CancelDownloadOutsideTheDownloadDoesNothing)
{
    readyWith(standard);
    pack->cancelDownload();
    EXPECT_EQ(pack->phase(), Phase::ready);

    pack->prepare();
    pack->cancelDownload();
    EXPECT_EQ(pack->phase(), Phase::loading);
    waitForPhase(Phase::ready);
    EXPECT_EQ(events("model_load_finished").size(), 1u);
}

TEST_F(VoicePackTest, CancellationAfterTheDownloadKeepsThePackWithoutProblem)
{
    settings.setValue(VoicePack::sizeKey, QStringLiteral("light"));
    make();
    refresh();
    runtime->loadGate().close();
    pack->prepare();
    ASSERT_TRUE(waitUntil([&] { return runtime->loadGate().arrivals() == 1; }));
    EXPECT_EQ(pack->phase(), Phase::loading);

    pack->cancelAll();
    runtime->loadGate().open();
    waitForPhase(Phase::failed);
    EXPECT_EQ(pack->current(), light);
    EXPECT_FALSE(pack->problem());
    ASSERT_EQ(events("model_load_finished").size(), 1u);
    expectEvent(events("model_load_finished")[0], light, "cancelled", "launch");
}

TEST_F(VoicePackTest, FailedInstallShowsTheErrorAndEndsByWhatIsOnDisk)
{
    struct Row {
        const char* name;
        bool loadFails;
        bool installedAfterFailure;
        Phase phase;
    };
    const Row rows[] = {
        {"download fails, nothing installed", false, false, Phase::missing},
        {"download fails, store reports the pack installed", false, true, Phase::failed},
        {"load fails", true, true, Phase::failed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings.setValue(VoicePack::sizeKey, QStringLiteral("light"));
        stores.pack(light) = {.holdsDownloads = !row.loadFails};
        runtime->failLoadsWith(row.loadFails ? std::optional<std::string>("model.safetensors is damaged") : std::nullopt);
        make();
        refresh();
        pack->prepare();
        settle();
        if (!row.loadFails) {
            stores.pack(light).installed = row.installedAfterFailure;
            stores.failDownload(light, std::make_exception_ptr(MurvelError::message(QStringLiteral("No network"))));
            // A failure at once still shows the download for a moment.
            settle();
            EXPECT_EQ(pack->phase(), Phase::downloading);
            clock.advance(VoicePack::minimumDownloadAttempt);
        }
        waitForPhase(row.phase);
        EXPECT_EQ(pack->isOnDisk(), row.installedAfterFailure);
        ASSERT_TRUE(pack->problem());
        if (row.loadFails) {
            EXPECT_EQ(*pack->problem(), VoicePack::describe(std::make_exception_ptr(asr::LoadError("x"))));
            expectEvent(events("model_load_finished").at(0), light, "failed", "launch");
        } else {
            EXPECT_EQ(*pack->problem(), QStringLiteral("No network"));
            expectEvent(events("model_download_finished").at(0), light, "failed");
        }
        EXPECT_EQ(announcements, 0);
    }

    // From failed, prepare is allowed again and clears the problem.
    runtime->failLoadsWith(std::nullopt);
    pack->prepare();
    EXPECT_FALSE(pack->problem());
    waitForPhase(Phase::ready);
}

TEST_F(VoicePackTest, EveryErrorKindHasItsOwnTextForTheUser)
{
    const auto systemError = [](std::errc code) {
        return std::make_exception_ptr(std::filesystem::filesystem_error(
            "remove_all secret-system-text", std::make_error_code(code)));
    };
    const std::exception_ptr errors[] = {
        std::make_exception_ptr(asr::LoadError("secret-system-text model.safetensors")),
        std::make_exception_ptr(std::bad_alloc()),
        std::make_exception_ptr(HttpTransfer::Error("secret-system-text curl 7")),
        systemError(std::errc::no_space_on_device),
        systemError(std::errc::permission_denied),
        systemError(std::errc::no_such_file_or_directory),
        std::make_exception_ptr(std::runtime_error("secret-system-text")),
        std::make_exception_ptr(42),
    };
    std::set<QString> texts;
    for (const auto& error : errors) {
        const QString text = VoicePack::describe(error);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(QStringLiteral("secret-system-text"))) << text.toStdString();
        texts.insert(text);
    }
    // The last two are both unknown to the voice pack.
    EXPECT_EQ(texts.size(), std::size(errors) - 1);
    EXPECT_EQ(VoicePack::describe(systemError(std::errc::read_only_file_system)),
              VoicePack::describe(systemError(std::errc::permission_denied)));
    EXPECT_EQ(VoicePack::describe(std::make_exception_ptr(MurvelError::message(QStringLiteral("As is")))),
              QStringLiteral("As is"));
}

// Choosing a size

TEST_F(VoicePackTest, SelectWithNothingInstalledOnlyStoresTheChoice)
{
    make();
    refresh();
    pack->select(light);
    EXPECT_EQ(pack->size(), light);
    EXPECT_EQ(settings.stringValue(VoicePack::sizeKey), QStringLiteral("light"));
    EXPECT_EQ(pack->progress().totalBytes, totalOf(light));
    EXPECT_EQ(pack->phase(), Phase::missing);

    int sizeChanges = 0;
    QObject::connect(pack.get(), &VoicePack::sizeChanged, [&] { ++sizeChanges; });
    pack->select(light);
    EXPECT_EQ(sizeChanges, 0);
    settle();
    EXPECT_TRUE(stores.log.isEmpty());
}

TEST_F(VoicePackTest, CanSelectDependsOnWhetherAPackIsInstalled)
{
    make();
    EXPECT_FALSE(pack->canSelect()) << "checking";
    refresh();
    EXPECT_TRUE(pack->canSelect());
    stores.pack(standard).holdsDownloads = true;
    pack->select(standard);
    pack->prepare();
    EXPECT_FALSE(pack->canSelect()) << "downloading with nothing installed";
    pack->cancelDownload();
    waitForPhase(Phase::missing);

    readyWith(standard);
    runtime->loadGate().close();
    pack->prepare();
    EXPECT_TRUE(pack->canSelect()) << "loading with a pack installed";
    runtime->loadGate().open();
    waitForPhase(Phase::ready);
    stores.pack(standard).removeFailure = std::make_exception_ptr(std::runtime_error("held"));
    pack->remove();
    EXPECT_FALSE(pack->canSelect()) << "removing";
}

TEST_F(VoicePackTest, SelectWhileFailedStoresTheChoiceAndTheNextInstallStartsTheSwitch)
{
    stores.pack(standard).installed = true;
    settings.setValue(VoicePack::sizeKey, QStringLiteral("standard"));
    runtime->failLoadsWith("damaged");
    make();
    refresh();
    pack->prepare();
    waitForPhase(Phase::failed);

    pack->select(light);
    settle();
    EXPECT_FALSE(pack->switchProgress());
    EXPECT_TRUE(events("model_download_started").empty());

    runtime->failLoadsWith(std::nullopt);
    stores.pack(light).holdsDownloads = true;
    pack->prepare();
    waitForPhase(Phase::ready);
    EXPECT_EQ(pack->current(), standard);
    EXPECT_TRUE(stores.isDownloading(light));
    EXPECT_EQ(events("model_download_started").size(), 1u);
}

// Removal

TEST_F(VoicePackTest, RemovalWaitsForTheRunningSwitchThenDeletesEverySize)
{
    readyWith(standard);
    stores.pack(light) = {.holdsDownloads = true, .ignoresStop = true};
    pack->select(light);
    settle();
    ASSERT_TRUE(stores.isDownloading(light));
    ASSERT_TRUE(pack->switchProgress());

    pack->remove();
    EXPECT_EQ(pack->phase(), Phase::removing);
    EXPECT_FALSE(pack->switchProgress());
    settle();
    EXPECT_EQ(stores.log, QStringList{QStringLiteral("download light")}) << "deleted while the switch ran";
    EXPECT_TRUE(pack->transcriber().isLoaded());

    stores.finishDownload(light);
    waitForPhase(Phase::missing);
    EXPECT_EQ(stores.log, (QStringList{QStringLiteral("download light"), QStringLiteral("remove standard"),
                                       QStringLiteral("remove light")}));
    EXPECT_FALSE(pack->current() || pack->isOnDisk());
    EXPECT_FALSE(pack->transcriber().isLoaded());
    EXPECT_FALSE(pack->switchProblem() || pack->switchProgress());
    EXPECT_EQ(pack->progress(), (ModelDownloadProgress{Stage::downloading, 0, totalOf(light)}));
    EXPECT_EQ(analytics.voicePack(), std::nullopt);
}

TEST_F(VoicePackTest, RemovalStopsAtTheFirstFailedDeletion)
{
    struct Row {
        const char* name;
        VoicePackSize failing;
        QStringList log;
        std::optional<VoicePackSize> left;
    };
    const Row rows[] = {
        {"first size fails: the second is untouched, the last installed serves",
         standard,
         {QStringLiteral("remove standard")},
         light},
        {"second size fails", light, {QStringLiteral("remove standard"), QStringLiteral("remove light")}, light},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stores = {};
        stores.pack(standard).installed = true;
        stores.pack(light).installed = true;
        stores.pack(row.failing).removeFailure = std::make_exception_ptr(
            std::filesystem::filesystem_error("remove_all", std::make_error_code(std::errc::permission_denied)));
        readyWith(standard);

        pack->remove();
        waitForPhase(Phase::failed);
        EXPECT_EQ(stores.log, row.log);
        EXPECT_EQ(pack->current(), row.left);
        ASSERT_TRUE(pack->problem());
        EXPECT_EQ(*pack->problem(), VoicePack::describe(row.failing == standard
                                                            ? stores.pack(standard).removeFailure
                                                            : stores.pack(light).removeFailure));
        EXPECT_TRUE(statistics.client->sent.empty());
    }
}

// Background size switch

TEST_F(VoicePackTest, SwitchFinishingDuringADictationSwapsWithinHalfASecondAfterItEnds)
{
    readyWith(standard);
    stores.pack(light).holdsDownloads = true;
    pack->select(light);
    EXPECT_EQ(pack->phase(), Phase::ready);
    ASSERT_EQ(events("model_download_started").size(), 1u);
    EXPECT_EQ(pack->switchProgress(), (ModelDownloadProgress{Stage::downloading, 0, totalOf(light)}));
    settle();

    stores.sendProgress(light, {Stage::downloading, 500, totalOf(light)});
    settle();
    EXPECT_EQ(pack->switchProgress()->completedBytes, 500);
    EXPECT_EQ(pack->phase(), Phase::ready) << "the download does not touch the phase";

    dictationIdle = false;
    stores.finishDownload(light);
    settle();
    expectEvent(events("model_download_finished").at(0), light, "succeeded");
    for (int poll = 0; poll < 6; ++poll) {
        clock.advance(VoicePack::switchPollInterval);
        settle();
    }
    EXPECT_EQ(pack->phase(), Phase::ready);
    EXPECT_EQ(pack->current(), standard);
    EXPECT_TRUE(pack->switchProgress()) << "kept while the switch waits";

    dictationIdle = true;
    runtime->loadGate().close();
    clock.advance(VoicePack::switchPollInterval);
    settle();
    EXPECT_EQ(pack->phase(), Phase::loading);
    EXPECT_FALSE(pack->switchProgress());
    runtime->loadGate().open();
    waitForPhase(Phase::ready);

    EXPECT_EQ(pack->current(), light);
    EXPECT_EQ(analytics.voicePack(), light);
    EXPECT_EQ(runtime->loadedDirectories().back(), directoryOf(light));
    EXPECT_EQ(stores.log.back(), QStringLiteral("remove standard"));
    EXPECT_FALSE(pack->switchProblem());
    expectEvent(events("model_load_finished").at(0), light, "succeeded", "switch");
}

TEST_F(VoicePackTest, ChoosingTheSizeInUseAgainCancelsTheSwitchAndDeletesItsDownload)
{
    readyWith(standard);
    stores.pack(light).holdsDownloads = true;
    pack->select(light);
    settle();
    pack->select(standard);
    EXPECT_FALSE(pack->switchProgress());
    settle();

    EXPECT_EQ(stores.log, (QStringList{QStringLiteral("download light"), QStringLiteral("remove light")}));
    EXPECT_FALSE(pack->switchProblem());
    EXPECT_EQ(pack->phase(), Phase::ready);
    expectEvent(events("model_download_finished").at(0), light, "cancelled");
}

TEST_F(VoicePackTest, QuickBackAndForthSwitchesLeaveTheNewDownloadAlone)
{
    readyWith(standard);
    stores.pack(light).holdsDownloads = true;
    pack->select(light);
    settle();
    pack->select(standard);
    pack->select(light);
    settle();

    EXPECT_EQ(stores.pack(light).removals, 0) << "the first clean-up deleted a running download";
    EXPECT_EQ(stores.pack(light).cancelledDownloads, 1);
    ASSERT_TRUE(stores.isDownloading(light));
    ASSERT_TRUE(pack->switchProgress());

    stores.sendProgress(light, {Stage::downloading, 7, totalOf(light)});
    settle();
    EXPECT_EQ(pack->switchProgress()->completedBytes, 7);
    stores.finishDownload(light);
    waitForPhase(Phase::ready);
    ASSERT_TRUE(waitUntil([&] { return pack->current() == light; }));
}

TEST_F(VoicePackTest, FailedSwitchDownloadKeepsThePackAndShowsTheProblem)
{
    readyWith(standard);
    stores.pack(light).holdsDownloads = true;
    pack->select(light);
    settle();
    stores.failDownload(light, std::make_exception_ptr(MurvelError::message(QStringLiteral("No network"))));
    settle();
    EXPECT_EQ(pack->switchProblem(), QStringLiteral("No network"));
    EXPECT_FALSE(pack->switchProgress());
    EXPECT_EQ(pack->current(), standard);
    EXPECT_EQ(pack->size(), light);
    expectEvent(events("model_download_finished").at(0), light, "failed");
}

TEST_F(VoicePackTest, NewPackFailingToLoadBringsTheOldOneBack)
{
    readyWith(standard);
    runtime->failLoadsWith("model.safetensors is damaged");
    runtime->loadGate().close();
    pack->select(light);
    // The new pack's load has read its failure; the old one's will not.
    ASSERT_TRUE(waitUntil([&] { return runtime->loadGate().arrivals() == 2; }));
    runtime->failLoadsWith(std::nullopt);
    runtime->loadGate().open();
    waitForPhase(Phase::ready);
    ASSERT_TRUE(waitUntil([&] { return !pack->switchProblem().value_or(QString()).isEmpty(); }));

    EXPECT_EQ(pack->current(), standard);
    EXPECT_EQ(pack->size(), light);
    EXPECT_TRUE(pack->transcriber().isLoaded());
    EXPECT_FALSE(pack->isResting());
    EXPECT_EQ(runtime->loadedDirectories().back(), directoryOf(standard));
    EXPECT_EQ(*pack->switchProblem(), VoicePack::describe(std::make_exception_ptr(asr::LoadError("x"))));
    EXPECT_FALSE(stores.log.contains(QStringLiteral("remove standard")));
    EXPECT_TRUE(stores.pack(light).installed) << "the new size stays for the next attempt";
    const auto loads = events("model_load_finished");
    ASSERT_EQ(loads.size(), 1u);
    expectEvent(loads[0], light, "failed", "switch");
}

// Idle release

TEST_F(VoicePackTest, IdleReleaseFiresAfterTheDelayAndIsRearmedByEachDictation)
{
    settings.setValue(VoicePack::releasesWhenIdleKey, true);
    readyWith(standard);
    settle();
    clock.advance(VoicePack::idleDelay - 1s);
    settle();
    EXPECT_FALSE(pack->isResting());

    pack->noteUse(); // a dictation starts: disarmed
    settle();
    clock.advance(10s);
    settle();
    EXPECT_FALSE(pack->isResting());

    pack->scheduleRest(); // it ends: armed from zero
    settle();
    clock.advance(VoicePack::idleDelay - 1s);
    settle();
    EXPECT_FALSE(pack->isResting());
    clock.advance(1s);
    settle();
    EXPECT_TRUE(pack->isResting());
    EXPECT_FALSE(pack->transcriber().isLoaded());
    EXPECT_EQ(pack->phase(), Phase::ready);
}

TEST_F(VoicePackTest, IdleReleaseDuringADictationDoesNothingUntilTheNextOneEnds)
{
    settings.setValue(VoicePack::releasesWhenIdleKey, true);
    readyWith(standard);
    dictationIdle = false;
    settle();
    clock.advance(VoicePack::idleDelay);
    settle();
    EXPECT_FALSE(pack->isResting());
    EXPECT_EQ(clock.sleeperCount(), 0) << "re-armed by itself";

    dictationIdle = true;
    pack->scheduleRest();
    restAfterIdleDelay();
}

TEST_F(VoicePackTest, TheSettingArmsAtOnceAndWakesWhenTurnedOff)
{
    readyWith(standard);
    settle();
    EXPECT_EQ(clock.sleeperCount(), 0);
    pack->setReleasesMemoryWhenIdle(true);
    EXPECT_EQ(settings.boolValue(VoicePack::releasesWhenIdleKey), true);
    restAfterIdleDelay();

    runtime->loadGate().close();
    pack->setReleasesMemoryWhenIdle(false);
    EXPECT_EQ(settings.boolValue(VoicePack::releasesWhenIdleKey), false);
    EXPECT_TRUE(pack->isWaking());
    EXPECT_FALSE(pack->isResting());
    runtime->loadGate().open();
    ASSERT_TRUE(waitUntil([&] { return !pack->isWaking(); }));
    EXPECT_TRUE(pack->transcriber().isLoaded());
    expectEvent(events("model_load_finished").at(0), standard, "succeeded", "wake");

    make();
    pack->wake();
    EXPECT_FALSE(pack->isWaking()) << "nothing installed";
}

TEST_F(VoicePackTest, AFailedWakeIsRetriedByTheNextDictation)
{
    settings.setValue(VoicePack::releasesWhenIdleKey, true);
    readyWith(standard);
    restAfterIdleDelay();

    runtime->failLoadsWith("out of memory");
    pack->noteUse();
    ASSERT_TRUE(waitUntil([&] { return !pack->isWaking(); }));
    expectEvent(events("model_load_finished").at(0), standard, "failed", "wake");
    EXPECT_TRUE(pack->isResting()) << "the pack reads ready with nothing to dictate with";

    runtime->failLoadsWith(std::nullopt);
    pack->noteUse();
    EXPECT_TRUE(pack->isWaking());
    EXPECT_EQ(transcribeOnce(), QStringLiteral("11"));
    ASSERT_TRUE(waitUntil([&] { return !pack->isWaking(); }));
    EXPECT_FALSE(pack->isResting());
}

TEST_F(VoicePackTest, AFailedReloadAfterAFailedSwitchIsRetriedByTheNextDictation)
{
    readyWith(standard);
    runtime->failLoadsWith("out of memory");
    pack->select(light);
    ASSERT_TRUE(waitUntil([&] { return pack->switchProblem().has_value(); }));
    EXPECT_EQ(pack->phase(), Phase::ready);
    EXPECT_FALSE(pack->transcriber().isLoaded());
    EXPECT_TRUE(pack->isResting());

    runtime->failLoadsWith(std::nullopt);
    pack->noteUse();
    EXPECT_EQ(transcribeOnce(), QStringLiteral("11"));
    ASSERT_TRUE(waitUntil([&] { return !pack->isWaking(); }));
    EXPECT_EQ(runtime->loadedDirectories().back(), directoryOf(standard));
}

TEST_F(VoicePackTest, AWakeDuringTheSwapLeavesTheSwapsLoadAlone)
{
    settings.setValue(VoicePack::releasesWhenIdleKey, true);
    readyWith(standard);
    restAfterIdleDelay();

    runtime->loadGate().close();
    const int loadsBefore = runtime->loadGate().arrivals();
    pack->select(light);
    ASSERT_TRUE(waitUntil([&] { return runtime->loadGate().arrivals() == loadsBefore + 1; }));
    ASSERT_EQ(pack->phase(), Phase::loading);
    pack->setReleasesMemoryWhenIdle(false);
    pack->noteUse();
    EXPECT_FALSE(pack->isWaking());
    runtime->loadGate().open();
    waitForPhase(Phase::ready);
    ASSERT_TRUE(waitUntil([&] { return pack->current() == light; }));

    EXPECT_FALSE(pack->switchProblem());
    EXPECT_FALSE(pack->isResting());
    EXPECT_TRUE(pack->transcriber().isLoaded());
    const auto loads = events("model_load_finished");
    ASSERT_EQ(loads.size(), 1u);
    expectEvent(loads[0], light, "succeeded", "switch");
}

TEST_F(VoicePackTest, SettersNotifyOnlyOnChange)
{
    make();
    int changes = 0;
    QObject::connect(pack.get(), &VoicePack::releasesMemoryWhenIdleChanged, [&] { ++changes; });
    pack->setReleasesMemoryWhenIdle(false);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(settings.boolValue(VoicePack::releasesWhenIdleKey), false) << "stored even when unchanged";
    pack->setReleasesMemoryWhenIdle(true);
    pack->setReleasesMemoryWhenIdle(true);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace murvel::test
