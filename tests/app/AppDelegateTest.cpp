#include "app/AppDelegate.h"
#include "dictation/OverlayView.h"
#include "dictation/RecordingOverlay.h"
#include "fakes/FakeApplicationWindows.h"
#include "fakes/FakeSystemTray.h"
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
    explicit DelegateRig(bool loginLaunch = false, bool setupDone = false, bool hasTray = true)
        : tray(hasTray),
          delegate({.model = servicesAfterSetup(setupDone),
                    .windows = windows,
                    .updates = framework,
                    .tray = tray,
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
    FakeSystemTray tray;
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

TEST(AppDelegateLaunch, OnlyALoginLaunchAfterSetupWithATrayStaysOutOfSight)
{
    struct Row {
        bool login;
        bool setupDone;
        bool hasTray;
        bool shows;
    };
    const Row rows[] = {{true, true, true, false},  {true, false, true, true},  {false, true, true, true},
                        {false, false, true, true}, {true, true, false, true}, {false, true, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "login " << row.login << ", setup " << row.setupDone << ", tray "
                                        << row.hasTray);
        DelegateRig rig(row.login, row.setupDone, row.hasTray);
        rig.launch();
        EXPECT_EQ(rig.app().windowRequests(), row.shows ? 1 : 0);
        EXPECT_EQ(rig.app().pane(), AppModel::Pane::home);
    }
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
    EXPECT_EQ(rig.input.monitorCount(), 1) << "the trigger is watched from the launch";

    rig.privacy.trusted = true;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(rig.app().permissions().accessibilityGranted());
    EXPECT_EQ(rig.input.monitorCount(), 1) << "the grant installs the modifier monitors again, in place of the old";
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

// A paste waiting for held keys or for the target to read the words would keep the quit for seconds.
TEST(AppDelegateQuit, QuittingDuringAPasteEndsItsWaitsAtOnce)
{
    DelegateRig rig;
    rig.launchReady();
    rig.record();
    rig.insertion.holdPaste = true;
    rig.dictation().finish();
    ASSERT_TRUE(waitUntil([&] { return rig.dictation().phase() == Phase::inserting; }, 5s));

    EXPECT_EQ(rig.delegate.applicationShouldTerminate(), Reply::later);
    settle();
    EXPECT_EQ(rig.phasesAtTermination, std::vector{Phase::idle});
    EXPECT_EQ(rig.dictation().message(), QStringLiteral("Cancelled"));
}

TEST(AppDelegateQuit, AnInsertionThatNeverEndsHoldsTheQuitNoLongerThanTheLimit)
{
    DelegateRig rig;
    rig.launchReady();
    rig.record();
    rig.insertion.holdPaste = true;
    rig.insertion.pasteIgnoresStop = true; // a destination that never answers, in a step that is no wait
    rig.dictation().finish();
    ASSERT_TRUE(waitUntil([&] { return rig.dictation().phase() == Phase::inserting; }, 5s));

    rig.delegate.requestQuit();
    rig.clock.advance(Dictation::quitWaitLimit - 1ms);
    EXPECT_TRUE(rig.phasesAtTermination.empty());
    rig.clock.advance(1ms);
    EXPECT_EQ(rig.phasesAtTermination, std::vector{Phase::inserting});
}

TEST(AppDelegateQuit, NoDictationStartsWhileAQuitWaitsForTheClipboard)
{
    DelegateRig rig;
    rig.launchReady();
    rig.record();
    rig.insertion.restoring = true;
    rig.dictation().finish();
    ASSERT_TRUE(waitUntil([&] { return rig.dictation().phase() == Phase::idle; }, 5s));
    ASSERT_TRUE(rig.dictation().isBusy()) << "the clipboard is still to be put back";
    const QString shown = rig.dictation().message();

    rig.delegate.requestQuit();
    settle();
    EXPECT_EQ(rig.app().shortcut().pressed(), ShortcutCenter::PressResult::ignored);
    rig.dictation().toggle(); // the menu's "Start Dictation"
    settle();
    EXPECT_EQ(rig.dictation().phase(), Phase::idle);
    EXPECT_EQ(rig.dictation().message(), shown) << "the overlay says nothing new";
    EXPECT_EQ(std::count(rig.audioInput.calls.begin(), rig.audioInput.calls.end(), "start"), 1)
        << "the microphone was not opened again";

    rig.insertion.finishRestoring();
    settle();
    EXPECT_EQ(rig.phasesAtTermination, std::vector{Phase::idle});
}

TEST(AppDelegateQuit, QtsOwnQuitTakesTheSameWay)
{
    const struct {
        const char* name;
        bool recording;
    } cases[] = {{"idle", false}, {"recording", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DelegateRig rig;
        rig.launchReady();
        if (c.recording)
            rig.record();
        QEvent quit(QEvent::Quit);
        EXPECT_TRUE(QCoreApplication::sendEvent(QCoreApplication::instance(), &quit));
        EXPECT_EQ(rig.phasesAtTermination.empty(), c.recording) << "a dictation defers the quit";
        ASSERT_TRUE(waitUntil([&] { return !rig.phasesAtTermination.empty(); }, 5s));
        EXPECT_EQ(rig.phasesAtTermination, std::vector{Phase::idle});
    }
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
