#include "ui/HomePane.h"

#include "app/Translations.h"
#include "support/WindowRig.h"
#include "ui/CopyButton.h"
#include "platform/PasteboardItem.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Accessory = HomePane::Accessory;
using Blocker = AppModel::Blocker;
using Kind = AppModel::Blocker::Kind;
using Phase = Dictation::Phase;
using Situation = HomePane::Situation;

const QString rightAlt = QStringLiteral("Right Alt");
const QString editor = QStringLiteral("Into Editor");

Situation recording(bool holding, std::optional<QString> trigger = rightAlt)
{
    return {.phase = Phase::recording,
            .destinationLabel = editor,
            .triggerDescription = trigger,
            .isHolding = holding,
            .hasTrigger = trigger.has_value()};
}
Situation inPhase(Phase phase, bool waitingForKeys = false)
{
    return {.phase = phase, .waitingForKeys = waitingForKeys, .destinationLabel = editor};
}
Situation blockedBy(Blocker blocker, std::optional<QString> problem = std::nullopt)
{
    return {.blocker = blocker, .voicePackProblem = problem};
}
Situation idle(bool ready, bool hasTrigger, bool hasError)
{
    return {.triggerDescription = ready ? std::optional(rightAlt) : std::nullopt,
            .hasTrigger = hasTrigger,
            .hasShortcutError = hasError,
            .isReadyToDictate = ready};
}

Situation withoutTray(Situation situation)
{
    situation.hasSystemTray = false;
    return situation;
}

struct StatusCase {
    const char* name;
    Situation situation;
    QString title;
    QString subtitle;
    QString symbol;
    Tint tint;
    Accessory accessory;
};

const QString waveform = QStringLiteral("waveform");
const QString attention = QStringLiteral("exclamationmark.circle.fill");
const QString setUp = QStringLiteral("A Little More to Set Up");
const QString chooseShortcut = QStringLiteral("Choose a shortcut in Settings, or start from the system tray");

TEST(HomePaneStatus, FollowsThePhaseThenTheBlockerThenTheTrigger)
{
    const StatusCase cases[] = {
        {"held recording", recording(true), "Listening…", "Into Editor. Release Right Alt to finish, or Esc to cancel.",
         waveform, Tint::orange, Accessory::elapsedTime},
        {"tapped recording", recording(false), "Listening…",
         "Into Editor. Press Right Alt again to finish, or Esc to cancel.", waveform, Tint::orange,
         Accessory::elapsedTime},
        {"recording started from the tray", recording(false, std::nullopt), "Listening…",
         "Into Editor. Finish from the system tray, or press Esc to cancel.", waveform, Tint::orange,
         Accessory::elapsedTime},
        {"finishing", inPhase(Phase::finishing), "Transcribing…", "Almost Ready", waveform, Tint::orange,
         Accessory::progress},
        {"cancelling", inPhase(Phase::cancelling), "Cancelling…", "This dictation will be discarded", waveform,
         Tint::orange, Accessory::progress},
        {"inserting, keys held", inPhase(Phase::inserting, true), "Release the Keys to Insert…",
         "Release the shortcut keys to insert your words", waveform, Tint::orange, Accessory::progress},
        {"inserting", inPhase(Phase::inserting), "Inserting…", editor, waveform, Tint::orange, Accessory::progress},
        {"update", blockedBy(Blocker::update("Update Required")), "Update Required",
         "You can continue dictating after updating", "arrow.down.app.fill", Tint::orange, Accessory::none},
        {"permissions", blockedBy({Kind::permissions}), setUp, "Allow the permissions highlighted below to continue",
         attention, Tint::orange, Accessory::none},
        {"downloading", blockedBy({Kind::voicePackDownloading}), "Downloading the Voice Pack",
         "You can close this window. Murvel will let you know when it’s ready.", "arrow.down.circle", Tint::secondary,
         Accessory::progress},
        {"loading", blockedBy({Kind::voicePackLoading}), "Almost Ready", "Loading the voice pack…", "hourglass",
         Tint::secondary, Accessory::progress},
        {"removing", blockedBy({Kind::voicePackRemoving}), "Deleting the Voice Pack",
         "Download the voice pack again to resume dictation", attention, Tint::secondary, Accessory::progress},
        {"missing", blockedBy({Kind::voicePackMissing}), setUp, "Download the voice pack in Settings", attention,
         Tint::orange, Accessory::none},
        {"missing with a problem", blockedBy({Kind::voicePackMissing}, "The download stopped"), setUp,
         "The download stopped", attention, Tint::orange, Accessory::none},
        {"failed", blockedBy({Kind::voicePackFailed}), setUp, "Reload the voice pack in Settings", attention,
         Tint::orange, Accessory::none},
        {"failed with a problem", blockedBy({Kind::voicePackFailed}, "The files are damaged"), setUp,
         "The files are damaged", attention, Tint::orange, Accessory::none},
        {"ready", idle(true, true, false), "Ready", "Hold Right Alt to speak in any app, then release to insert",
         "checkmark.circle.fill", Tint::green, Accessory::none},
        {"trigger failed to register", idle(false, true, true), "Shortcut Unavailable", chooseShortcut,
         "exclamationmark.triangle.fill", Tint::orange, Accessory::none},
        {"no trigger", idle(false, false, false), "Choose a Shortcut", chooseShortcut, attention, Tint::orange,
         Accessory::none},
        {"recording started from the window's menu, without a tray", withoutTray(recording(false, std::nullopt)),
         "Listening…", "Into Editor. Finish from the Dictation menu, or press Esc to cancel.", waveform, Tint::orange,
         Accessory::elapsedTime},
        {"no trigger, without a tray", withoutTray(idle(false, false, false)), "Choose a Shortcut",
         "Choose a shortcut in Settings, or start from the Dictation menu", attention, Tint::orange, Accessory::none},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HomePane::Status status = HomePane::status(c.situation);
        EXPECT_EQ(status.content.title, c.title);
        EXPECT_EQ(status.content.detail, c.subtitle);
        EXPECT_EQ(status.content.systemImage, c.symbol);
        EXPECT_EQ(status.content.tint, c.tint);
        EXPECT_EQ(status.content.reservedDetailLines, 1);
        EXPECT_EQ(status.accessory, c.accessory);
    }
}

TEST(HomePaneStatus, ADictationUnderWayOutranksAnyBlocker)
{
    Situation situation = inPhase(Phase::finishing);
    situation.blocker = Blocker{Kind::permissions};
    EXPECT_EQ(HomePane::status(situation).content.title, "Transcribing…");
}

TEST(HomePaneStatus, ElapsedTimeReadsAsMinutesAndSeconds)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"}, {7.9, "0:07"}, {59.99, "0:59"}, {65, "1:05"}, {600, "10:00"}, {3725, "62:05"}, {-1, "0:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(HomePane::elapsedText(seconds), text) << seconds;
}

TEST(HomePaneStatus, LatestRowShowsTheNewestWordsOrWhereTheyWillAppear)
{
    EXPECT_EQ(HomePane::latestContent(std::nullopt).detail, "Your latest words appear here, ready to copy");
    const Row::Content latest = HomePane::latestContent(QStringLiteral("see you at noon"));
    EXPECT_EQ(latest.title, "Latest Dictation");
    EXPECT_EQ(latest.detail, "see you at noon");
    EXPECT_EQ(latest.systemImage, "quote.bubble");
    EXPECT_EQ(latest.tint, Tint::secondary);
    EXPECT_EQ(latest.reservedDetailLines, 2);
}

class HomePaneTest : public ::testing::Test {
protected:
    HomePane& pane()
    {
        if (!m_pane)
            m_pane = std::make_unique<HomePane>(rig.model, rig.pasteboard, rig.clock);
        return *m_pane;
    }
    QString statusTitle() { return pane().statusRow().content().title; }

    WindowRig rig;
    std::unique_ptr<HomePane> m_pane;
};

TEST_F(HomePaneTest, StatusRowFollowsTheVoicePackAndThePermissions)
{
    rig.model.permissions().refresh();
    EXPECT_EQ(statusTitle(), "Almost Ready"); // the pack is still being looked for
    EXPECT_TRUE(pane().progress().isVisibleTo(&pane()));

    rig.startReady();
    EXPECT_EQ(statusTitle(), "Ready");
    EXPECT_FALSE(pane().progress().isVisibleTo(&pane()));

    rig.privacy.trusted = false;
    rig.model.permissions().refresh();
    EXPECT_EQ(statusTitle(), "A Little More to Set Up");
    EXPECT_EQ(pane().statusRow().content().detail, "Allow the permissions highlighted below to continue");
}

TEST_F(HomePaneTest, RecordingShowsTheElapsedTimeThatCounts)
{
    rig.startReady();
    pane();
    rig.model.shortcut().pressed();
    settle();
    ASSERT_EQ(rig.model.dictation().phase(), Phase::recording);
    EXPECT_EQ(statusTitle(), "Listening…");
    EXPECT_TRUE(pane().elapsedLabel().isVisibleTo(&pane()));
    EXPECT_FALSE(pane().progress().isVisibleTo(&pane()));
    rig.speak(); // half a second of audio
    EXPECT_EQ(pane().elapsedLabel().text(), HomePane::elapsedText(rig.model.dictation().elapsed()));
    EXPECT_GT(rig.model.dictation().elapsed(), 0);
    rig.model.dictation().cancel(Dictation::Discard::cancelled);
    settle();
}

TEST_F(HomePaneTest, LatestRowCopiesTheNewestDictation)
{
    EXPECT_EQ(pane().latestRow().content().detail, "Your latest words appear here, ready to copy");
    EXPECT_FALSE(pane().copyButton().button().isEnabled());
    EXPECT_EQ(pane().copyButton().title(), "Copy All");

    rig.history.add(QStringLiteral("first words"));
    rig.history.add(QStringLiteral("newest words"));
    EXPECT_EQ(pane().latestRow().content().detail, "newest words");
    ASSERT_TRUE(pane().copyButton().button().isEnabled());
    pane().copyButton().button().click();
    ASSERT_EQ(rig.pasteboard.items().size(), 1);
    EXPECT_EQ(rig.pasteboard.items().first().data(PasteboardItem::stringType), QByteArray("newest words"));
}

TEST_F(HomePaneTest, PendingRequiredUpdateShowsItsTitleAndTheNotice)
{
    rig.startReady();
    EXPECT_EQ(pane().requiredUpdateNotice(), nullptr);
    const QString ready = statusTitle();

    rig.requireUpdate();
    ASSERT_NE(pane().requiredUpdateNotice(), nullptr);
    EXPECT_EQ(statusTitle(), *rig.updater->blockerTitle());
    EXPECT_NE(statusTitle(), ready);
    EXPECT_EQ(pane().requiredUpdateNotice()->updateButton()->isEnabled(), rig.updater->canCheckNow());

    bool quit = false;
    QObject::connect(&pane(), &HomePane::quitRequested, [&] { quit = true; });
    pane().requiredUpdateNotice()->quitButton()->click();
    EXPECT_TRUE(quit);
}

TEST_F(HomePaneTest, TextsReadInChinese)
{
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    rig.startReady();
    const QString title = statusTitle();
    const QString latest = pane().latestRow().content().title;
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_NE(title, "Ready");
    EXPECT_FALSE(title.isEmpty());
    EXPECT_NE(latest, "Latest Dictation");
}

TEST_F(HomePaneTest, SavesScreenshots)
{
    const QString screenshots = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    rig.startReady();
    rig.history.add(QStringLiteral("Let's meet at noon by the fountain."));
    pane().resize(520, 460);
    pane().show(); // the notice comes to a pane on screen
    EXPECT_TRUE(pane().grab().save(screenshots + QStringLiteral("/home-ready.png")));
    rig.requireUpdate();
    pane().resize(520, 560);
    settle(); // the layout takes in the notice
    EXPECT_TRUE(pane().grab().save(screenshots + QStringLiteral("/home-update-required.png")));
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    HomePane chinese(rig.model, rig.pasteboard, rig.clock);
    chinese.resize(520, 560);
    settle();
    EXPECT_TRUE(chinese.grab().save(screenshots + QStringLiteral("/home-update-required-zh_CN.png")));
    useInterfaceLocale(QLocale(QLocale::English));
}

} // namespace
} // namespace murvel::test
