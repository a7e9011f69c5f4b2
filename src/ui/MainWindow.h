#pragma once

// Qt's headers first: moc cannot read the coroutine library's headers on their own.
#include <QMainWindow>
#include <QMargins>
#include <QSize>
#include <QString>

#include "app/AppModel.h"

#include <optional>

class QListWidget;
class QMenu;
class QStackedWidget;
class QUndoStack;

namespace murvel {

class AppAnalytics;
class Clock;
class HistoryPane;
class HomePane;
class InputService;
class LoginItem;
class Pasteboard;
class PrivacyPane;
class Settings;
class SettingsPane;
class SetupView;
class SystemTray;

// The application's one main window. Until setup is complete it shows the first-run setup (or a busy
// indicator while the voice pack is still being looked for); then a sidebar of the panes beside the
// selected one, which is the model's pane. Closing hides it while a system tray leads back to it, and
// minimises it otherwise.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // What the panes need besides the model; all outlive the window.
    struct Services {
        Pasteboard& pasteboard;
        Clock& clock;
        Settings& settings;
        InputService& input;
        LoginItem& loginItem;
        AppAnalytics& analytics;
    };

    enum class Content { progress, setup, panes };

    static constexpr QSize defaultSize{760, 540};
    static constexpr QSize minimumPanesSize{700, 460};
    static constexpr int sidebarWidth = 180;
    static constexpr QSize progressSize{520, 240};

    static Content contentFor(bool hasCompletedSetup, VoicePack::Phase voicePackPhase);
    // The window's size for content that wants `wanted` on a screen whose free area, less the window's
    // frame, is `available`: no taller or wider than that area, and `scrollBarWidth` wider when the content
    // has to scroll to fit the height.
    static QSize fittedSize(QSize wanted, QSize available, int scrollBarWidth);
    static QString paneLabel(AppModel::Pane pane);
    static QString paneSymbol(AppModel::Pane pane);

    MainWindow(AppModel& app, Services services, QWidget* parent = nullptr);

    // Shows the window in front, restoring it when minimised.
    void present();
    // Without a tray the window is the only way in: closing minimises it, and `trayCommands` (the tray
    // menu's commands) joins the menu bar.
    void followTray(SystemTray& tray, QMenu& trayCommands);
    bool hidesOnClose() const { return m_hidesOnClose; }
    // Takes the size its content wants within the free area of its screen; done whenever the content changes.
    void fitToScreen();

    Content content() const { return m_content; }
    // Present only while the panes are shown.
    QListWidget* sidebar() const { return m_sidebar; }
    QStackedWidget* panes() const { return m_panes; }
    HomePane* homePane() const { return m_home; }
    HistoryPane* historyPane() const { return m_history; }
    SettingsPane* settingsPane() const { return m_settingsPane; }
    PrivacyPane* privacyPane() const { return m_privacy; }
    // Present only while setup is shown.
    SetupView* setupView() const { return m_setup; }
    QUndoStack& undoStack() const { return *m_undoStack; }

signals:
    // The user chose to quit from a pane or the window's menu.
    void quitRequested();

protected:
    // Closing hides or minimises the window; the application keeps running.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showContent();
    QWidget* makeContent(Content content);
    QWidget* makeProgress();
    QWidget* makeSetup();
    QWidget* makePanes();
    QSize wantedSize() const;
    QRect availableArea() const;
    // The window manager's frame around the shown window, once it has framed it.
    std::optional<QMargins> knownFrame() const;
    void keepInsideWorkArea();
    // This build checks for updates.
    bool updatesAvailable() const;
    void addUndoActions();
    // The window's own menu: the settings and privacy panes, the update check and quitting.
    void addCommands();
    void showPane();

    AppModel& m_app;
    Services m_services;
    QUndoStack* m_undoStack;
    Content m_content = Content::progress;
    bool m_hasBeenActive = false;
    bool m_hidesOnClose = true;
    // What the last fitting asked for, and whether the window still has to be seen inside the work area.
    QSize m_fittedSize;
    QMargins m_fittedFrame;
    bool m_keepsInsideWorkArea = false;
    QListWidget* m_sidebar = nullptr;
    QStackedWidget* m_panes = nullptr;
    HomePane* m_home = nullptr;
    HistoryPane* m_history = nullptr;
    SettingsPane* m_settingsPane = nullptr;
    PrivacyPane* m_privacy = nullptr;
    SetupView* m_setup = nullptr;
};

} // namespace murvel
