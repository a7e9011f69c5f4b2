#include "app/MurvelMenu.h"
#include "app/Translations.h"
#include "MenuRig.h"
#include "ui/Appearance.h"

#include <QDir>

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Blocker = AppModel::Blocker;
using BlockerKind = AppModel::Blocker::Kind;
using Command = MurvelMenu::Command;
using Item = MurvelMenu::Item;
using Kind = MurvelMenu::Item::Kind;
using Phase = Dictation::Phase;
using State = MurvelMenu::State;

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QString rightAlt = QStringLiteral("Right Alt");

Item button(const char* title, Command command, bool enabled = true)
{
    return {Kind::button, QString::fromUtf8(title), enabled, command, {}};
}

Item text(const char* title)
{
    return {Kind::text, QString::fromUtf8(title), false, std::nullopt, {}};
}

// The dictation controls and notices above the first divider.
QList<Item> controls(const State& state)
{
    const QList<Item> items = MurvelMenu::items(state, english);
    return items.mid(0, items.indexOf(Item{}));
}

Blocker blocked(BlockerKind kind)
{
    return {kind, {}};
}

State ready()
{
    State state;
    state.triggerDescription = rightAlt;
    state.hasCompletedSetup = true;
    return state;
}

TEST(MurvelMenuItems, TheDictationControlsFollowThePhase)
{
    struct Row {
        Phase phase;
        std::optional<QString> trigger;
        QList<Item> controls;
    };
    const Row rows[] = {
        {Phase::idle, rightAlt, {button("Start Dictation (Right Alt)", Command::toggle)}},
        {Phase::idle, std::nullopt, {button("Start Dictation", Command::toggle)}},
        {Phase::recording, rightAlt,
         {button("Finish (Right Alt)", Command::toggle), button("Cancel (Esc)", Command::cancel)}},
        {Phase::recording, std::nullopt, {button("Finish", Command::toggle), button("Cancel (Esc)", Command::cancel)}},
        {Phase::finishing, rightAlt, {text("Transcribing…"), button("Cancel", Command::cancel)}},
        {Phase::cancelling, rightAlt, {text("Cancelling…")}},
        {Phase::inserting, rightAlt, {text("Inserting…")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Dictation::rawValue(row.phase).toStdString());
        State state = ready();
        state.phase = row.phase;
        state.triggerDescription = row.trigger;
        EXPECT_EQ(controls(state), row.controls);
    }
}

TEST(MurvelMenuItems, TheIdleItemSaysWhyDictationCannotStart)
{
    struct Row {
        std::optional<Blocker> blocker;
        bool hasCompletedSetup;
        ModelDownloadProgress progress;
        const char* title;
        bool inWindow = false;
    };
    const ModelDownloadProgress unknownTotal{ModelDownloadProgress::Stage::downloading, 0, 0};
    const ModelDownloadProgress partway{ModelDownloadProgress::Stage::downloading, 416, 1000};
    const ModelDownloadProgress verifying{ModelDownloadProgress::Stage::verifying, 1000, 1000};
    const Row rows[] = {
        {Blocker::update(QStringLiteral("Preparing to Install an Update…")), true, {}, "Preparing to Install an Update…"},
        {blocked(BlockerKind::voicePackDownloading), false, partway, "Downloading the voice pack… 42%"},
        {blocked(BlockerKind::voicePackDownloading), false, unknownTotal, "Downloading the voice pack… 0%"},
        {blocked(BlockerKind::voicePackDownloading), true, verifying, "Downloading the voice pack… 100%"},
        {blocked(BlockerKind::permissions), false, {}, "Open Murvel to finish setting up"},
        {blocked(BlockerKind::permissions), true, {}, "Dictation isn’t ready. Open Murvel for details."},
        {blocked(BlockerKind::voicePackLoading), true, {}, "Dictation isn’t ready. Open Murvel for details."},
        {blocked(BlockerKind::voicePackRemoving), true, {}, "Dictation isn’t ready. Open Murvel for details."},
        {blocked(BlockerKind::voicePackMissing), false, {}, "Open Murvel to finish setting up"},
        {blocked(BlockerKind::voicePackMissing), true, {}, "Dictation isn’t ready. Open Murvel for details."},
        {blocked(BlockerKind::voicePackFailed), true, {}, "Dictation isn’t ready. Open Murvel for details."},
        // The window's own copy, shown in the open window.
        {blocked(BlockerKind::permissions), false, {}, "Finish setting up to dictate", true},
        {blocked(BlockerKind::voicePackMissing), true, {}, "Dictation isn’t ready. See Home for details.", true},
        {blocked(BlockerKind::voicePackDownloading), false, partway, "Downloading the voice pack… 42%", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        State state = ready();
        state.blocker = row.blocker;
        state.hasCompletedSetup = row.hasCompletedSetup;
        state.progress = row.progress;
        state.inWindow = row.inWindow;
        EXPECT_EQ(controls(state), QList<Item>{button(row.title, Command::toggle, false)});
    }
}

TEST(MurvelMenuItems, TheDownloadShareIsWrittenForTheUsersLocale)
{
    const ModelDownloadProgress partway{ModelDownloadProgress::Stage::downloading, 416, 1000};
    const std::pair<QLocale, QString> rows[] = {
        {english, QStringLiteral("42%")},
        {QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("42%")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("42\u00a0%")},
        {QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("%42")},
    };
    for (const auto& [locale, expected] : rows) {
        SCOPED_TRACE(locale.name().toStdString());
        EXPECT_EQ(MurvelMenu::downloadPercentage(partway, locale), expected);
    }
}

TEST(MurvelMenuItems, TheWholeIdleMenuInOrder)
{
    State state = ready();
    state.hasLatestDictation = true;
    Item quit = button("Quit Murvel", Command::quit);
    quit.shortcut = QKeySequence(QStringLiteral("Ctrl+Q"));
    const QList<Item> expected = {
        button("Start Dictation (Right Alt)", Command::toggle),
        Item{},
        button("Copy Latest Dictation", Command::copyLatest),
        button("History", Command::showHistory),
        button("Open Murvel", Command::openMurvel),
        Item{},
        quit,
    };
    EXPECT_EQ(MurvelMenu::items(state, english), expected);

    state.hasLatestDictation = false;
    EXPECT_EQ(MurvelMenu::items(state, english)[2], button("Copy Latest Dictation", Command::copyLatest, false));

    // The window's copy leaves out what the open window already is and has.
    state.inWindow = true;
    EXPECT_EQ(MurvelMenu::items(state, english),
              (QList<Item>{expected[0], Item{}, button("Copy Latest Dictation", Command::copyLatest, false),
                           button("History", Command::showHistory)}));
}

TEST(MurvelMenuItems, TheUpdateItemPrefersTheRequiredUpdate)
{
    struct Row {
        bool required;
        std::optional<QString> available;
        bool canCheckNow;
        std::optional<Item> item;
    };
    const Row rows[] = {
        {true, QStringLiteral("2.1"), true, button("Update to Continue Dictating…", Command::checkForUpdates)},
        {true, std::nullopt, false, button("Update to Continue Dictating…", Command::checkForUpdates, false)},
        {false, QStringLiteral("2.1"), true, button("Update Available (2.1)…", Command::checkForUpdates)},
        {false, QStringLiteral("2.1"), false, button("Update Available (2.1)…", Command::checkForUpdates, false)},
        {false, std::nullopt, true, std::nullopt},
    };
    for (const Row& row : rows) {
        State state = ready();
        state.hasRequiredUpdate = row.required;
        state.availableUpdateVersion = row.available;
        state.canCheckForUpdatesNow = row.canCheckNow;
        const QList<Item> items = MurvelMenu::items(state, english);
        // The update item sits between "Open Murvel" and the last divider.
        const qsizetype open = items.indexOf(button("Open Murvel", Command::openMurvel));
        const std::optional<Item> shown = items[open + 1] == Item{} ? std::nullopt : std::optional(items[open + 1]);
        EXPECT_EQ(shown, row.item) << row.required << " " << row.available.value_or(QString()).toStdString();
    }
}

TEST(MurvelMenuItems, TheInstallNoticeShowsOnlyWhileADictationHoldsTheUpdateBack)
{
    const Item notice = text("The update will install after dictation finishes…");
    for (const auto& [installing, busy] : {std::pair{true, true}, {true, false}, {false, true}}) {
        State state = ready();
        state.phase = busy ? Phase::inserting : Phase::idle;
        state.dictationBusy = busy;
        state.isInstallingUpdate = installing;
        EXPECT_EQ(controls(state).contains(notice), installing && busy) << installing << busy;
    }
}

TEST(MurvelMenuItems, TextsComeOutInChinese)
{
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    State state = ready();
    state.phase = Phase::recording;
    const QList<Item> recording = controls(state);
    state = ready();
    state.blocker = blocked(BlockerKind::voicePackDownloading);
    state.progress = {ModelDownloadProgress::Stage::downloading, 416, 1000};
    const QString downloading = MurvelMenu::idleTitle(state, QLocale(QLocale::Chinese, QLocale::China));
    useInterfaceLocale(QLocale(QLocale::English));

    EXPECT_EQ(recording, (QList<Item>{button("完成（Right Alt）", Command::toggle), button("取消 (Esc)", Command::cancel)}));
    EXPECT_EQ(downloading, QStringLiteral("正在下载语音包… 42%"));
}

TEST(MurvelMenu, TheMenuHoldsTheItemsOfTheModelsAsTheyChange)
{
    MenuRig rig;
    rig.startReady();
    const auto matches = [&] { return rig.menu.shownItems() == MurvelMenu::items(rig.menu.state()); };
    EXPECT_TRUE(matches());
    EXPECT_FALSE(rig.action(QStringLiteral("Copy Latest Dictation"))->isEnabled());
    EXPECT_TRUE(rig.action(QStringLiteral("Start Dictation (Right Alt)"))->isEnabled());
    EXPECT_EQ(rig.action(QStringLiteral("Quit Murvel"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    rig.history.add(QStringLiteral("first words"));
    EXPECT_TRUE(matches());
    EXPECT_TRUE(rig.action(QStringLiteral("Copy Latest Dictation"))->isEnabled());

    ASSERT_TRUE(rig.choose(QStringLiteral("Start Dictation (Right Alt)")));
    ASSERT_EQ(rig.model.dictation().phase(), Phase::recording);
    EXPECT_TRUE(matches());
    EXPECT_NE(rig.action(QStringLiteral("Finish (Right Alt)")), nullptr);

    rig.requireUpdate();
    EXPECT_TRUE(matches());
    EXPECT_NE(rig.action(QStringLiteral("Update to Continue Dictating…")), nullptr);
}

TEST(MurvelMenu, ADownloadInProgressShowsItsShareOnTheDisabledItem)
{
    MenuRig rig;
    rig.model.start();
    settle();
    rig.stores.pack(VoicePackSize::standard).holdsDownloads = true;
    rig.model.voicePack().prepare();
    ASSERT_TRUE(waitUntil([&] { return rig.stores.isDownloading(VoicePackSize::standard); }));
    rig.stores.sendProgress(VoicePackSize::standard, {ModelDownloadProgress::Stage::downloading, 416, 1000});
    ASSERT_TRUE(waitUntil([&] { return rig.model.voicePack().progress().completedBytes == 416; }));

    const QString title = QStringLiteral("Downloading the voice pack… %1")
                              .arg(MurvelMenu::downloadPercentage(rig.model.voicePack().progress(), QLocale()));
    ASSERT_NE(rig.action(title), nullptr);
    EXPECT_FALSE(rig.action(title)->isEnabled());
    rig.stores.finishDownload(VoicePackSize::standard);
}

TEST(MurvelMenu, TheDictationItemsStartFinishAndCancel)
{
    MenuRig rig;
    rig.startReady();

    ASSERT_TRUE(rig.choose(QStringLiteral("Start Dictation (Right Alt)")));
    ASSERT_TRUE(rig.speakUntilHeard(rig.model.dictation()));
    ASSERT_TRUE(rig.choose(QStringLiteral("Finish (Right Alt)")));
    ASSERT_TRUE(waitUntil([&] { return rig.model.dictation().phase() == Phase::idle; }));
    ASSERT_TRUE(rig.model.history().latest());
    EXPECT_EQ(rig.model.history().latest()->text, QStringLiteral("hello world"));

    rig.clock.advance(std::chrono::seconds(10)); // the overlay of the first dictation goes
    settle();
    ASSERT_TRUE(rig.choose(QStringLiteral("Start Dictation (Right Alt)")));
    ASSERT_TRUE(rig.choose(QStringLiteral("Cancel (Esc)")));
    ASSERT_TRUE(waitUntil([&] { return rig.model.dictation().phase() == Phase::idle; }));
    EXPECT_EQ(rig.model.dictation().messageKind(), MessageKind::cancelled);
    EXPECT_EQ(rig.model.history().entries().size(), 1) << "a cancelled dictation stores nothing";
}

TEST(MurvelMenu, TheWindowItemsAskForTheMainWindow)
{
    MenuRig rig;
    rig.startReady();
    settle();
    const int openings = rig.windowOpenings;

    // Chosen twice before the label's task runs: one opening, on the history pane.
    rig.action(QStringLiteral("History"))->trigger();
    rig.action(QStringLiteral("History"))->trigger();
    settle();
    EXPECT_EQ(rig.windowOpenings, openings + 1);
    EXPECT_EQ(rig.model.pane(), AppModel::Pane::history);

    ASSERT_TRUE(rig.choose(QStringLiteral("Open Murvel")));
    EXPECT_EQ(rig.windowOpenings, openings + 2);
    EXPECT_EQ(rig.model.pane(), AppModel::Pane::history) << "opening the window keeps the pane";
}

TEST(MurvelMenu, QuitAndTheUpdateItemReachTheirServices)
{
    MenuRig rig;
    rig.startReady();
    rig.requireUpdate();
    const int checks = rig.framework.controller->checks;

    ASSERT_TRUE(rig.choose(QStringLiteral("Update to Continue Dictating…")));
    EXPECT_EQ(rig.framework.controller->checks, checks + 1);

    ASSERT_TRUE(rig.choose(QStringLiteral("Quit Murvel")));
    EXPECT_EQ(rig.quitRequests, 1);
}

TEST(MurvelMenu, CopyingTheLatestDictationSaysHowItWent)
{
    struct Row {
        const char* name;
        bool failsWrites;
        bool recording;
        const char* announcement;
        QString message; // the overlay's message afterwards
    };
    const Row rows[] = {
        {"copied", false, false, "Copied", QString()},
        {"failed while idle", true, false, "Couldn’t copy. Try again.",
         QString::fromUtf8("Couldn’t copy. Please try again.")},
        {"failed while recording", true, true, "Couldn’t copy. Try again.", QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MenuRig rig;
        rig.startReady();
        rig.history.add(QStringLiteral("older words"));
        rig.history.add(QStringLiteral("latest words"));
        if (row.recording)
            ASSERT_TRUE(rig.choose(QStringLiteral("Start Dictation (Right Alt)")));
        rig.pasteboard.failsWrites = row.failsWrites;

        ASSERT_TRUE(rig.choose(QStringLiteral("Copy Latest Dictation")));

        EXPECT_EQ(rig.menu.menu().accessibleDescription(), QString::fromUtf8(row.announcement));
        const QList<PasteboardItem> items = rig.pasteboard.items();
        const QString clipboard = items.isEmpty() ? QString()
                                                  : QString::fromUtf8(items.first()
                                                                          .data(PasteboardItem::stringType)
                                                                          .value_or(QByteArray()));
        EXPECT_EQ(clipboard, row.failsWrites ? QString() : QStringLiteral("latest words"));
        EXPECT_EQ(rig.model.dictation().message(), row.message);
        if (!row.message.isEmpty())
            EXPECT_EQ(rig.model.dictation().messageKind(), MessageKind::problem);
    }
}

TEST(MurvelMenu, SavesScreenshots)
{
    const QString screenshots = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    MenuRig rig;
    rig.startReady();
    rig.history.add(QStringLiteral("latest words"));
    const auto save = [&](const QString& name) {
        QMenu& menu = rig.menu.menu();
        emit menu.aboutToShow();
        menu.adjustSize();
        EXPECT_TRUE(menu.grab().save(screenshots + QStringLiteral("/%1.png").arg(name)));
    };
    save(QStringLiteral("menu-idle"));
    for (Phase phase : {Phase::idle, Phase::recording}) {
        const QString name = MenuBarLabel::imageName(phase);
        EXPECT_TRUE(symbolIcon(name, Qt::black).pixmap(64, 64).save(screenshots + QStringLiteral("/%1.png").arg(name)));
    }
    ASSERT_TRUE(rig.choose(QStringLiteral("Start Dictation (Right Alt)")));
    save(QStringLiteral("menu-recording"));
    rig.model.dictation().cancel(Dictation::Discard::cancelled);
    settle();

    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    rig.history.add(QStringLiteral("更多的话"));
    save(QStringLiteral("menu-idle-zh_CN"));
    useInterfaceLocale(QLocale(QLocale::English));
}

} // namespace
} // namespace murvel::test
