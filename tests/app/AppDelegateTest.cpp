#include "app/AppDelegate.h"
#include "dictation/OverlayView.h"
#include "dictation/RecordingOverlay.h"
#include "fakes/FakeApplicationWindows.h"
#include "fakes/FakeUpdateFramework.h"
#include "support/AppFakes.h"

#include <QEvent>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <algorithm>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Phase = Dictation::Phase;
using Reply = AppDelegate::TerminateReply;

constexpr VoicePackSize standard = VoicePackSize::standard;

// The delegate over fakes.
struct DelegateRig : AppFakes {
    explicit DelegateRig(bool loginLaunch = false, bool setupDone = false)
        : delegate({.model = servicesAfterSetup(setupDone),
                    .windows = windows,
                    .updates = framework,
                    .bundle = {QStringLiteral("https://updates.example.org/murvel/feed.json"), QStringLiteral("100")},
                    .historyFile = std::nullopt,
                    .launchedAsLoginItem = loginLaunch,
                    .terminate = [this] { phasesAtTermination.push_back(dictation().phase()); }})
    {
    }
    ~DelegateRig()
    {
        delegate.applicationWillTerminate();
        runtime->loadGate().open();
        insertion.releasePaste();
        insertion.finishRestoring();
        settle();
        clock.advance(10s);
        settle();
    }

    AppModel::Services servicesAfterSetup(bool setupDone)
    {
        if (setupDone)
            settings.setValue(AppModel::hasCompletedSetupKey, true);
        return services();
    }
    AppModel& app() { return delegate.app(); }
    Dictation& dictation() { return delegate.app().dictation(); }
    void launch()
    {
        delegate.applicationDidFinishLaunching();
        waitUntil([&] { return !VoicePack::isBusy(app().voicePack().phase()); }, 5s);
        settle();
    }
    void launchReady()
    {
        stores.pack(standard).installed = true;
        launch();
        ASSERT_EQ(app().voicePack().phase(), VoicePack::Phase::ready);
    }
    // A dictation that has heard words and is still recording.
    void record()
    {
        ASSERT_EQ(app().shortcut().pressed(), ShortcutCenter::PressResult::started);
        ASSERT_TRUE(speakUntilHeard(dictation()));
    }

    FakeApplicationWindows windows;
    FakeUpdateFramework framework;
    // The dictation's phase each time the delegate ended the application.
    std::vector<Phase> phasesAtTermination;
    AppDelegate delegate;
};

TEST(AppDelegateLaunch, TheUpdaterRegistersWithTheModelAndStatisticsStart)
{
    DelegateRig rig;
    EXPECT_EQ(rig.app().updater(), &rig.delegate.updater());
    rig.launch();
    ASSERT_NE(rig.statistics.client, nullptr);
    EXPECT_EQ(rig.statistics.client->sent.front().name, QStringLiteral("app_started"));
    EXPECT_EQ(rig.framework.feeds.size(), 1u) << "the updater was started";
}

TEST(AppDelegateLaunch, OnlyALoginLaunchAfterSetupStaysOutOfSight)
{
    struct Row {
        bool login;
        bool setupDone;
        bool shows;
    };
    const Row rows[] = {{true, true, false}, {true, false, true}, {false, true, true}, {false, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "login " << row.login << ", setup " << row.setupDone);
        DelegateRig rig(row.login, row.setupDone);
        rig.launch();
        EXPECT_EQ(rig.app().windowRequests(), row.shows ? 1 : 0);
        EXPECT_EQ(rig.app().pane(), AppModel::Pane::home);
    }
}

TEST(AppDelegateLaunch, OnlyTheLoginMarkerMakesALoginLaunch)
{
    const std::pair<QStringList, bool> rows[] = {
        {{"murvel", "--login-item"}, true},
        {{"/usr/bin/murvel", "-style", "fusion", "--login-item"}, true},
        {{"murvel"}, false},
        {{"--login-item"}, false}, // the program's own name
        {{"murvel", "--login-item=yes"}, false},
        {{"murvel", "--login"}, false},
    };
    for (const auto& [arguments, login] : rows)
        EXPECT_EQ(AppDelegate::isLoginItemLaunch(arguments), login) << arguments.join(' ').toStdString();
}

TEST(AppDelegateRunning, ReopeningAlwaysAsksForTheWindow)
{
    DelegateRig rig;
    rig.launch();
    const int before = rig.app().windowRequests();
    EXPECT_TRUE(rig.delegate.applicationShouldHandleReopen());
    EXPECT_TRUE(rig.delegate.applicationShouldHandleReopen());
    EXPECT_EQ(rig.app().windowRequests(), before + 2);
}

TEST(AppDelegateRunning, BecomingActiveReadsTheGrantsAgain)
{
    DelegateRig rig;
    rig.privacy.trusted = false;
    rig.launch();
    ASSERT_FALSE(rig.app().permissions().accessibilityGranted());
    EXPECT_EQ(rig.input.monitorCount(), 0);

    rig.privacy.trusted = true;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(rig.app().permissions().accessibilityGranted());
    EXPECT_EQ(rig.input.monitorCount(), 1) << "the modifier monitors come back with the grant";
}

TEST(AppDelegateQuit, AnIdleApplicationQuitsAtOnce)
{
    DelegateRig rig;
    rig.launchReady();
    EXPECT_EQ(rig.delegate.applicationShouldTerminate(), Reply::now);
    rig.delegate.requestQuit();
    EXPECT_EQ(rig.phasesAtTermination, std::vector{Phase::idle});
}

TEST(AppDelegateQuit, QuittingWhileRecordingCancelsThenQuits)
{
    DelegateRig rig;
    rig.launchReady();
    rig.record();

    rig.delegate.requestQuit();
    rig.delegate.requestQuit(); // asked twice: one quit
    EXPECT_TRUE(rig.phasesAtTermination.empty());
    ASSERT_TRUE(waitUntil([&] { return !rig.phasesAtTermination.empty(); }, 5s));
    settle();
    EXPECT_EQ(rig.phasesAtTermination, std::vector{Phase::idle}) << "quit once, after the dictation ended";
    EXPECT_EQ(rig.dictation().message(), QStringLiteral("Cancelled"));
    EXPECT_TRUE(rig.insertion.pastes.empty());
    EXPECT_TRUE(rig.app().history().entries().isEmpty());
}

TEST(AppDelegateQuit, QuittingDuringAPasteWaitsForTheClipboardToComeBack)
{
    DelegateRig rig;
    rig.launchReady();
    rig.record();
    rig.insertion.holdPaste = true;
    rig.dictation().finish();
    ASSERT_TRUE(waitUntil([&] { return rig.dictation().phase() == Phase::inserting; }, 5s));

    EXPECT_EQ(rig.delegate.applicationShouldTerminate(), Reply::later);
    settle();
    rig.insertion.restoring = true;
    rig.insertion.releasePaste();
    ASSERT_TRUE(waitUntil([&] { return rig.dictation().phase() == Phase::idle; }, 5s));
    settle();
    EXPECT_EQ(rig.insertion.pastes.size(), 1u) << "the paste was let finish";
    EXPECT_TRUE(rig.phasesAtTermination.empty()) << "the clipboard is not back yet";

    rig.insertion.finishRestoring();
    settle();
    EXPECT_EQ(rig.phasesAtTermination.size(), 1u);
}

// Reads a value at the moment a widget is hidden.
class HideWatcher final : public QObject {
public:
    explicit HideWatcher(std::function<int()> read) : m_read(std::move(read)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !seenAtHide)
            seenAtHide = m_read();
        return false;
    }
    std::optional<int> seenAtHide;

private:
    std::function<int()> m_read;
};

TEST(AppDelegateQuit, TerminatingStopsTriggersBeforeTheDictationThenFlushes)
{
    DelegateRig rig;
    rig.launchReady();
    rig.stores.pack(VoicePackSize::light).holdsDownloads = true;
    rig.app().voicePack().select(VoicePackSize::light);
    ASSERT_TRUE(waitUntil([&] { return rig.stores.isDownloading(VoicePackSize::light); }, 5s));
    rig.record();

    auto* overlay = dynamic_cast<RecordingOverlay*>(rig.dictation().overlay());
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->panel().isVisible());
    // The dictation's teardown ends by taking the overlay down.
    HideWatcher watcher([&] { return rig.input.monitorCount(); });
    overlay->panel().installEventFilter(&watcher);
    const int flushes = rig.statistics.client->flushes;
    rig.delegate.applicationWillTerminate();

    EXPECT_EQ(watcher.seenAtHide, 0) << "the trigger was switched off before the dictation";
    EXPECT_FALSE(overlay->panel().isVisible());
    EXPECT_NE(std::find(rig.audioInput.calls.begin(), rig.audioInput.calls.end(), "stop"), rig.audioInput.calls.end())
        << "the microphone was stopped";
    EXPECT_EQ(rig.statistics.client->flushes, flushes + 1);
    settle();
    EXPECT_FALSE(rig.stores.isDownloading(VoicePackSize::light)) << "the size switch was stopped";
}

} // namespace
} // namespace murvel::test
