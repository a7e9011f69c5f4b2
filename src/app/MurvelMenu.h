#pragma once

// Qt's headers first: moc cannot read the standard library's concepts when QCoro's come first.
#include <QKeySequence>
#include <QList>
#include <QLocale>
#include <QMenu>
#include <QObject>
#include <QString>

#include "app/AppModel.h"
#include "dictation/Dictation.h"
#include "voicepack/ModelDownloadProgress.h"

#include <functional>
#include <optional>

namespace murvel {

class AppUpdater;
class Pasteboard;

// The system tray's menu: the dictation controls for the current phase, the state of updates, copying
// the latest dictation, the history and the main window, and quitting. Its items are derived afresh
// from the models whenever it opens or one of them changes. GUI thread only.
class MurvelMenu final : public QObject {
    Q_OBJECT

public:
    enum class Command { toggle, cancel, copyLatest, showHistory, openMurvel, checkForUpdates, quit };

    struct Item {
        enum class Kind { button, text, divider };

        Kind kind = Kind::divider;
        QString title;
        bool enabled = true;
        std::optional<Command> command; // buttons only
        QKeySequence shortcut;

        bool operator==(const Item&) const = default;
    };

    // What the menu reads from the models at one moment.
    struct State {
        Dictation::Phase phase = Dictation::Phase::idle;
        bool dictationBusy = false;
        std::optional<AppModel::Blocker> blocker;
        std::optional<QString> triggerDescription;
        bool hasCompletedSetup = false;
        ModelDownloadProgress progress;
        bool hasLatestDictation = false;
        bool isInstallingUpdate = false;
        bool hasRequiredUpdate = false;
        std::optional<QString> availableUpdateVersion;
        bool canCheckForUpdatesNow = false;
        // The main window's copy, in its menu bar: the window is open already and has its own Quit.
        bool inWindow = false;
    };

    // `quit` asks the application to end, which goes through the application's quit rule. Without it the
    // menu is the main window's copy, which sits beside the window's own Quit.
    MurvelMenu(AppModel& app, AppUpdater& updater, Pasteboard& pasteboard, std::function<void()> quit,
               QObject* parent = nullptr);

    // The items for `state`, top to bottom; numbers are written for `locale`.
    static QList<Item> items(const State& state, const QLocale& locale = QLocale());
    // What the idle dictation button says, by why dictation cannot start.
    static QString idleTitle(const State& state, const QLocale& locale);
    // " (Right Alt)" after a title when a trigger is configured; empty otherwise.
    static QString triggerSuffix(const std::optional<QString>& triggerDescription);
    // The share of the download done, as a whole percentage; 0 % until the total is known.
    static QString downloadPercentage(const ModelDownloadProgress& progress, const QLocale& locale);

    State state() const;
    QMenu& menu() { return m_menu; }
    // The items the menu holds now, read back from its actions.
    QList<Item> shownItems() const;

private:
    void perform(Command command);
    // Copies the latest history entry and says how that went.
    void copyLatestDictation();
    void followModels();
    void refresh();
    void rebuild(const QList<Item>& items);
    void announce(const QString& text);

    AppModel& m_app;
    AppUpdater& m_updater;
    Pasteboard& m_pasteboard;
    std::function<void()> m_quit;
    QMenu m_menu;
};

} // namespace murvel
