#include "app/AppModel.h"
#include "app/AppUpdater.h"
#include "app/History.h"
#include "app/Translations.h"
#include "dictation/RecordingOverlay.h"
#include "fakes/FakeUpdateFramework.h"
#include "shortcuts/HotKeys.h"
#include "support/ModelRig.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Blocker = AppModel::Blocker;
using Kind = AppModel::Blocker::Kind;
using Phase = Dictation::Phase;
using PackPhase = VoicePack::Phase;
using Result = ShortcutCenter::PressResult;

constexpr VoicePackSize standard = VoicePackSize::standard;

// Brings a ready rig's dictation into `phase`.
void enterPhase(ModelRig& rig, Phase phase)
{
    Dictation& dictation = rig.model.dictation();
    if (phase == Phase::idle)
        return;
    ASSERT_EQ(rig.press(), Result::started);
    rig.waitForText();
    switch (phase) {
    case Phase::idle:
    case Phase::recording:
        return;
    case Phase::finishing:
        rig.runtime->forwardGate().close();
        dictation.finish();
        break;
    case Phase::cancelling:
        dictation.cancel(Dictation::Discard::cancelled);
        break;
    case Phase::inserting:
        rig.insertion.holdPaste = true;
        dictation.finish();
        waitUntil([&] { return dictation.phase() == Phase::inserting; }, 5s);
        break;
    }
    ASSERT_EQ(dictation.phase(), phase);
}

TEST(AppModelBlocker, EveryVoicePackPhaseHasItsBlocker)
{
    const std::pair<PackPhase, std::optional<Kind>> rows[] = {
        {PackPhase::checking, Kind::voicePackLoading},
        {PackPhase::missing, Kind::voicePackMissing},
        {PackPhase::downloading, Kind::voicePackDownloading},
        {PackPhase::verifying, Kind::voicePackDownloading},
        {PackPhase::cancellingDownload, Kind::voicePackMissing},
        {PackPhase::loading, Kind::voicePackLoading},
        {PackPhase::removing, Kind::voicePackRemoving},
        {PackPhase::ready, std::nullopt},
        {PackPhase::failed, Kind::voicePackFailed},
    };
    for (const auto& [phase, kind] : rows) {
        SCOPED_TRACE(int(phase));
        const std::optional<Blocker> blocker = AppModel::blockerFor(phase);
        EXPECT_EQ(blocker.has_value(), kind.has_value());
        if (blocker && kind)
            EXPECT_EQ(blocker->kind, *kind);
    }
}

TEST(AppModelBlocker, UpdatesComeFirstThenPermissionsThenTheVoicePack)
{
    ModelRig rig;
    rig.start();
    EXPECT_EQ(rig.model.blocker(), Blocker{Kind::voicePackMissing});

    // The microphone went missing while the voice pack downloads.
    rig.stores.pack(standard).holdsDownloads = true;
    rig.model.voicePack().prepare();
    ASSERT_TRUE(waitUntil([&] { return rig.model.voicePack().phase() == PackPhase::downloading; }, 5s));
    rig.privacy.microphone = MicrophoneStatus::denied;
    EXPECT_EQ(rig.model.startBlockerMessage(),
              QStringLiteral("Permission is needed. Open Murvel from the system tray."));
    EXPECT_EQ(rig.model.blocker(), Blocker{Kind::permissions});

    rig.requireUpdate();
    EXPECT_EQ(rig.model.blocker(), Blocker::update(QStringLiteral("Update Murvel to Continue Dictating")));

    rig.updater.reset();
    EXPECT_EQ(rig.model.blocker(), Blocker{Kind::permissions}) << "a gone updater blocks nothing";
}

TEST(AppModelBlocker, EachBlockerHasItsStartMessageSendingTheUserWhereMurvelIs)
{
    using WayIn = AppModel::WayIn;
    const struct {
        Blocker blocker;
        WayIn wayIn;
        const char* text;
    } rows[] = {
        {Blocker::update(QStringLiteral("Preparing to Install an Update…")), WayIn::systemTray,
         "Preparing to Install an Update…"},
        {Blocker{Kind::permissions}, WayIn::systemTray, "Permission is needed. Open Murvel from the system tray."},
        {Blocker{Kind::permissions}, WayIn::window, "Permission is needed. Allow it in the Murvel window."},
        {Blocker{Kind::permissions}, WayIn::reopening, "Permission is needed. Open Murvel to allow it."},
        {Blocker{Kind::voicePackDownloading}, WayIn::window,
         "The voice pack is still downloading. You can dictate when it’s ready."},
        {Blocker{Kind::voicePackLoading}, WayIn::reopening, "The voice pack is loading. This takes a few seconds."},
        {Blocker{Kind::voicePackRemoving}, WayIn::systemTray,
         "Open Murvel from the system tray to download the voice pack."},
        {Blocker{Kind::voicePackMissing}, WayIn::systemTray,
         "Open Murvel from the system tray to download the voice pack."},
        {Blocker{Kind::voicePackMissing}, WayIn::window, "Download the voice pack in the Murvel window."},
        {Blocker{Kind::voicePackMissing}, WayIn::reopening, "Open Murvel to download the voice pack."},
        {Blocker{Kind::voicePackFailed}, WayIn::systemTray, "Dictation isn’t ready yet. Open Murvel from the system tray."},
        {Blocker{Kind::voicePackFailed}, WayIn::window, "Dictation isn’t ready yet. See the Murvel window for details."},
        {Blocker{Kind::voicePackFailed}, WayIn::reopening, "Dictation isn’t ready yet. Open Murvel for details."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AppModel::message(row.blocker, row.wayIn), QString::fromUtf8(row.text));

    MemorySettings chinese;
    chinese.setValue(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("zh-Hans")});
    useInterfaceLocale(interfaceLocale(chinese));
    EXPECT_EQ(AppModel::message(Blocker{Kind::voicePackLoading}, WayIn::systemTray),
              QStringLiteral("语音包正在加载，这需要几秒钟。"));
    EXPECT_EQ(AppModel::message(Blocker{Kind::voicePackMissing}, WayIn::window),
              QStringLiteral("请在 Murvel 窗口中下载语音包。"));
    useInterfaceLocale(QLocale(QLocale::English));
}

TEST(AppModelBlocker, TheStartMessageFollowsTheWindowAndTheTray)
{
    ModelRig rig;
    rig.start(); // no pack on disk
    bool windowShown = true;
    rig.model.isWindowShown = [&] { return windowShown; };
    EXPECT_EQ(rig.model.startBlockerMessage(), QStringLiteral("Download the voice pack in the Murvel window."))
        << "the window is in front of the user, with or without a tray";
    windowShown = false;
    EXPECT_EQ(rig.model.startBlockerMessage(),
              QStringLiteral("Open Murvel from the system tray to download the voice pack."));
    rig.model.setHasSystemTray(false);
    EXPECT_EQ(rig.model.startBlockerMessage(), QStringLiteral("Open Murvel to download the voice pack."));
}

TEST(AppModelBlocker, ARequiredUpdateStopsThePressAndStartsACheck)
{
    ModelRig rig;
    rig.startReady();
    rig.requireUpdate();
    const int checks = rig.framework.controller->checks;

    EXPECT_EQ(rig.press(), Result::ignored);
    EXPECT_EQ(rig.model.dictation().phase(), Phase::idle);
    EXPECT_EQ(rig.model.dictation().message(), QStringLiteral("Update Murvel to Continue Dictating"));
    EXPECT_EQ(rig.model.dictation().messageKind(), MessageKind::problem);
    EXPECT_EQ(rig.framework.controller->checks, checks + 1);
}

TEST(AppModelBlocker, AGrantGivenSinceTheLastLookCountsAtOnce)
{
    ModelRig rig;
    rig.privacy.microphone = MicrophoneStatus::denied;
    rig.startReady();
    ASSERT_EQ(rig.model.blocker(), Blocker{Kind::permissions});

    rig.privacy.microphone = MicrophoneStatus::authorized;
    EXPECT_EQ(rig.press(), Result::started);
}

TEST(AppModelReadiness, ReadyToDictateNeedsAWorkingTrigger)
{
    ModelRig rig;
    rig.startReady();
    EXPECT_TRUE(rig.model.isReadyToDictate());

    rig.model.shortcut().setTrigger(std::nullopt);
    EXPECT_EQ(rig.model.blocker(), std::nullopt);
    EXPECT_FALSE(rig.model.isReadyToDictate());

    // A key shortcut the system already uses cannot be registered.
    rig.input.takenBySystem.insert({49, 0x100});
    rig.model.shortcut().setTrigger(DictationTrigger::keys(KeyShortcut{49, 0x100}));
    rig.model.shortcut().apply();
    ASSERT_TRUE(rig.model.shortcut().error().has_value());
    EXPECT_FALSE(rig.model.isReadyToDictate());
}

TEST(AppModelReadiness, SetupFlagsFollowTheGrantsAndTheVoicePack)
{
    struct Row {
        const char* name;
        bool granted;
        bool installed;
        bool holdDownload; // prepare() and leave the download running
        bool canComplete;
        bool canGetStarted;
    };
    const Row rows[] = {
        {"nothing yet", true, false, false, false, false},
        {"downloading", true, false, true, false, true},
        {"on disk", true, true, false, true, true},
        {"no Accessibility", false, true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelRig rig;
        rig.privacy.trusted = row.granted;
        rig.stores.pack(standard).installed = row.installed;
        rig.start();
        if (row.holdDownload) {
            rig.stores.pack(standard).holdsDownloads = true;
            rig.model.voicePack().prepare();
            ASSERT_TRUE(waitUntil([&] { return rig.stores.isDownloading(standard); }, 5s));
        }
        EXPECT_EQ(rig.model.canCompleteSetup(), row.canComplete);
        EXPECT_EQ(rig.model.canGetStarted(), row.canGetStarted);
    }
}

TEST(AppModelReadiness, ViewsHearOfEveryChangeTheBlockerFollows)
{
    ModelRig rig;
    int changes = 0;
    QObject::connect(&rig.model, &AppModel::readinessChanged, [&] { ++changes; });
    const std::pair<const char*, std::function<void()>> rows[] = {
        {"voice pack phase", [&] { rig.start(); }},
        {"a grant", [&] {
             rig.privacy.trusted = false;
             rig.model.permissions().refresh();
         }},
        {"the trigger", [&] { rig.model.shortcut().setTrigger(std::nullopt); }},
        {"a required update", [&] { rig.requireUpdate(); }},
        {"the updater gone", [&] { rig.updater.reset(); }},
    };
    for (const auto& [name, change] : rows) {
        SCOPED_TRACE(name);
        const int before = changes;
        change();
        EXPECT_GT(changes, before);
    }
}

TEST(AppModelStart, ALaunchWithAPackAndBothGrantsSkipsSetupAndLoadsThePack)
{
    struct Row {
        const char* name;
        bool installed;
        bool granted;
        bool completed;
    };
    const Row rows[] = {
        {"pack and grants", true, true, true},
        {"no pack", false, true, false},
        {"no microphone", true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelRig rig;
        rig.privacy.microphone = row.granted ? MicrophoneStatus::authorized : MicrophoneStatus::notDetermined;
        rig.stores.pack(standard).installed = row.installed;
        EXPECT_FALSE(rig.model.hasCompletedSetup());
        rig.start();

        EXPECT_EQ(rig.model.hasCompletedSetup(), row.completed);
        EXPECT_EQ(rig.settings.boolValue(AppModel::hasCompletedSetupKey),
                  row.completed ? std::optional(true) : std::nullopt);
        EXPECT_EQ(rig.runtime->loads(), row.installed ? 1 : 0) << "a pack on disk is loaded";
        EXPECT_TRUE(rig.stores.log.isEmpty()) << "nothing is downloaded at launch";
    }
}

TEST(AppModelStart, TheSetupFlagIsReadOnceAndOnlyEverTurnsOn)
{
    AppFakes fakes;
    fakes.settings.setValue(AppModel::hasCompletedSetupKey, true);
    History history{std::nullopt, fakes.settings};
    AppModel model{history, fakes.services()};
    EXPECT_TRUE(model.hasCompletedSetup());

    ModelRig rig;
    int changes = 0;
    QObject::connect(&rig.model, &AppModel::hasCompletedSetupChanged, [&] { ++changes; });
    rig.model.completeSetup();
    rig.model.completeSetup();
    EXPECT_TRUE(rig.model.hasCompletedSetup());
    EXPECT_EQ(rig.settings.boolValue(AppModel::hasCompletedSetupKey), true);
    EXPECT_EQ(changes, 1);
}

TEST(AppModelWiring, APressActsByTheDictationPhase)
{
    struct Row {
        Phase phase;
        Result result;
        Phase after;
    };
    const Row rows[] = {
        {Phase::idle, Result::started, Phase::recording},
        {Phase::recording, Result::finishOnRelease, Phase::recording},
        {Phase::finishing, Result::ignored, Phase::finishing},
        {Phase::cancelling, Result::ignored, Phase::cancelling},
        {Phase::inserting, Result::ignored, Phase::inserting},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Dictation::rawValue(row.phase).toStdString());
        ModelRig rig;
        rig.startReady();
        enterPhase(rig, row.phase);
        EXPECT_EQ(rig.model.shortcut().pressed(), row.result);
        EXPECT_EQ(rig.model.dictation().phase(), row.after);
    }

    ModelRig blocked;
    blocked.start(); // no voice pack
    EXPECT_EQ(blocked.press(), Result::ignored);
    EXPECT_EQ(blocked.model.dictation().message(),
              QStringLiteral("Open Murvel from the system tray to download the voice pack."));
}

TEST(AppModelWiring, InterferenceCancelsAsAccidentalUnlessHeldLongWithWords)
{
    struct Row {
        double held;
        bool speak;
        bool cancelled;
    };
    const Row rows[] = {{0.3, true, true}, {0.5, true, false}, {0.5, false, true}, {0.4, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.held << (row.speak ? " with words" : " without words"));
        ModelRig rig;
        rig.startReady();
        ASSERT_EQ(rig.press(), Result::started);
        if (row.speak)
            rig.waitForText();
        rig.model.shortcut().interfered(row.held);
        settle();
        if (row.cancelled) {
            EXPECT_NE(rig.model.dictation().phase(), Phase::recording);
            EXPECT_EQ(rig.model.dictation().message(), QString()) << "an accidental press says nothing";
        } else {
            EXPECT_EQ(rig.model.dictation().phase(), Phase::recording);
        }
    }
}

// Escape 0.3 s into a chord's hold reaches the application twice: as a key the window system saw go down,
// and as the hot key. Whichever comes first, with the trigger's check for other input in between, the
// dictation ends as cancelled; so it does when another program holds Escape and it is watched instead.
TEST(AppModelWiring, EscapeDuringAHoldCancelsWhateverOrderItsNoticesArriveIn)
{
    constexpr quint32 escape = KeyShortcut::escapeKeyCode;
    constexpr quint32 letterA = 0;
    const auto keyDown = [](quint32 key) { return [key](ModelRig& rig) { rig.input.pressKey(key, 10.3); }; };
    const auto hotKey = [](quint32 carbonModifiers) {
        return [carbonModifiers](ModelRig& rig) {
            ASSERT_TRUE(rig.input.strokeHotKey({KeyShortcut::escapeKeyCode, carbonModifiers}, false, 10.3));
        };
    };
    using Notice = std::function<void(ModelRig&)>;
    struct Row {
        const char* name;
        quint64 chord;
        bool escapeTakenBySystem;
        std::vector<Notice> notices;
        QString message;
    };
    const Row rows[] = {
        {"Right Ctrl, the key first", ModifierFlag::rightControl, false,
         {keyDown(escape), hotKey(KeyShortcut::controlMask)}, "Cancelled"},
        {"Right Ctrl, the hot key first", ModifierFlag::rightControl, false,
         {hotKey(KeyShortcut::controlMask), keyDown(escape)}, "Cancelled"},
        {"Right Alt, Escape held by another program", ModifierFlag::rightOption, true, {keyDown(escape)}, "Cancelled"},
        {"Right Ctrl, a letter typed", ModifierFlag::rightControl, false, {keyDown(letterA)}, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelRig rig;
        if (row.escapeTakenBySystem)
            rig.input.takenBySystem.insert({escape, KeyShortcut::optionMask});
        rig.startReady();
        rig.model.shortcut().setTrigger(DictationTrigger::modifiers(ModifierChord::fromRawValue(row.chord)));
        rig.model.shortcut().apply();
        rig.input.setModifiers(row.chord, 10.0);
        rig.clock.advance(150ms);
        settle();
        ASSERT_EQ(rig.model.dictation().phase(), Phase::recording);

        for (const Notice& notice : row.notices) {
            notice(rig);
            rig.clock.advance(100ms); // the trigger looks for other input every 50 ms
            settle();
        }
        rig.input.setModifiers(0, 10.6);
        ASSERT_TRUE(waitUntil([&] { return rig.model.dictation().phase() == Phase::idle; }, 5s));
        EXPECT_EQ(rig.model.dictation().message(), row.message);
    }
}

TEST(AppModelWiring, ADictationIsStoredThenForgetsThePressAndLetsThePackRest)
{
    ModelRig rig;
    rig.model.voicePack().setReleasesMemoryWhenIdle(true);
    rig.startReady();
    rig.model.shortcut().setTrigger(DictationTrigger::keys(KeyShortcut{49, 0x100}));
    rig.model.shortcut().apply();
    rig.input.strokeHotKey({49, 0x100}, false, 1.0);
    settle();
    ASSERT_EQ(rig.model.dictation().phase(), Phase::recording);
    ASSERT_TRUE(rig.model.shortcut().press().has_value());
    EXPECT_NE(dynamic_cast<RecordingOverlay*>(rig.model.dictation().overlay()), nullptr);
    EXPECT_FALSE(rig.model.voicePack().canChange()) << "the pack stays while a dictation runs";

    rig.waitForText();
    rig.model.dictation().finish();
    ASSERT_TRUE(waitUntil([&] { return rig.model.dictation().phase() == Phase::idle; }, 5s));
    settle();

    ASSERT_EQ(rig.history.entries().size(), 1);
    EXPECT_EQ(rig.history.entries().first().text, QStringLiteral("hello world"));
    EXPECT_EQ(rig.model.shortcut().press(), std::nullopt);
    EXPECT_TRUE(rig.model.voicePack().canChange());
    rig.clock.advance(VoicePack::idleDelay);
    settle();
    EXPECT_TRUE(rig.model.voicePack().isResting()) << "the idle release was armed when the dictation ended";
}

TEST(AppModelWiring, AFreshlyDownloadedPackIsAnnouncedWithTheTrigger)
{
    struct Row {
        const char* name;
        bool trigger;
        const char* text;
    };
    const Row rows[] = {
        {"with a trigger", true, "The voice pack is ready. Hold Right Alt to speak."},
        {"without one", false, "The voice pack is ready. You can start dictating."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelRig rig;
        rig.start();
        if (!row.trigger)
            rig.model.shortcut().setTrigger(std::nullopt);
        rig.model.voicePack().prepare();
        ASSERT_TRUE(waitUntil([&] { return rig.model.voicePack().phase() == PackPhase::ready; }, 5s));
        settle();
        EXPECT_EQ(rig.model.dictation().message(), QString::fromUtf8(row.text));
        EXPECT_EQ(rig.model.dictation().messageKind(), MessageKind::success);
    }
}

TEST(AppModelWiring, BeforeAccessibilityIsGrantedAHeldTriggerSaysWhatIsMissing)
{
    ModelRig rig;
    rig.privacy.trusted = false;
    rig.startReady();
    ASSERT_EQ(rig.input.monitorCount(), 1) << "the trigger is watched from the launch";
    rig.input.setModifiers(ModifierFlag::rightOption, 1);
    rig.clock.advance(300ms);
    settle();
    EXPECT_EQ(rig.model.dictation().phase(), Dictation::Phase::idle);
    EXPECT_EQ(rig.model.dictation().message(), QStringLiteral("Permission is needed. Open Murvel from the system tray."));
    EXPECT_EQ(rig.model.dictation().messageKind(), MessageKind::problem);
    rig.input.setModifiers(0, 2);

    // Granting installs the monitors again, in place of the old ones.
    rig.privacy.trusted = true;
    rig.model.permissions().refresh();
    EXPECT_EQ(rig.input.monitorCount(), 1);
    rig.model.permissions().refresh();
    EXPECT_EQ(rig.input.monitorCount(), 1);
}

TEST(AppModelWindow, RequestsBeforeTheOpenerRunsOpenTheWindowOnce)
{
    ModelRig rig;
    int opened = 0;
    QObject::connect(
        &rig.model, &AppModel::windowRequestsChanged, &rig.model,
        [&] {
            if (rig.model.takePendingWindowRequest())
                ++opened;
        },
        Qt::QueuedConnection);

    rig.model.showWindow();
    rig.model.showWindow(AppModel::Pane::settings);
    EXPECT_EQ(rig.model.windowRequests(), 2);
    EXPECT_EQ(rig.model.pane(), AppModel::Pane::settings);
    settle();
    EXPECT_EQ(opened, 1);

    rig.model.showWindow();
    settle();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(rig.model.pane(), AppModel::Pane::settings) << "no pane keeps the one selected";
}

} // namespace
} // namespace murvel::test
