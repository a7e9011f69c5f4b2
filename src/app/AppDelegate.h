#pragma once

// Qt's headers first: moc cannot read the standard library's concepts when QCoro's come first.
#include <QObject>
#include <QString>

#include "app/AppModel.h"
#include "app/AppUpdater.h"
#include "app/DockPresence.h"
#include "app/History.h"
#include "common/TaskHandle.h"

#include <functional>
#include <optional>

namespace murvel {

class ApplicationWindows;
class SystemTray;
class UpdateFramework;

// The application's delegate: creates the long-lived objects of the application in a fixed order,
// starts them once launching has finished, shows the main window unless this is a quiet login launch,
// refreshes the grants whenever the application becomes active, and turns a quit during a dictation
// into a quit that waits for the dictation to end. Every way of quitting (the menus, the session ending,
// a termination signal) comes here; no window can turn it down. GUI thread only, one for the life of
// the process.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    enum class TerminateReply { now, later };

    struct Services {
        AppModel::Services model;
        ApplicationWindows& windows;
        UpdateFramework& updates;
        // Without a tray the main window is the only way in, so every launch shows it.
        SystemTray& tray;
        AppUpdater::BundleInfo bundle;
        // Where the history is kept; none keeps it in memory only.
        std::optional<QString> historyFile;
        bool launchedAsLoginItem = false;
        // Ends the application's event loop.
        std::function<void()> terminate;
    };

    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    AppModel& app() { return m_app; }
    AppUpdater& updater() { return m_updater; }
    bool launchedAsLoginItem() const { return m_launchedAsLoginItem; }

    void applicationDidFinishLaunching();
    // A second launch of the application: always shows the main window.
    bool applicationShouldHandleReopen();
    void applicationDidBecomeActive();
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();

    // A quit asked for by the user: ends the application now, or once the dictation has ended.
    void requestQuit();

protected:
    // Qt's own quit (the session ending) would ask every window to close first, and the main window
    // only hides: it takes the same way as every other quit instead.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followApplicationState();

    std::function<void()> m_terminate;
    AppAnalytics& m_analytics;
    const bool m_launchedAsLoginItem;
    SystemTray& m_tray;
    DockPresence m_dock;
    History m_history;
    AppModel m_app;
    AppUpdater m_updater;
    TaskHandle m_deferredQuit;
    bool m_hasTerminated = false;
};

} // namespace murvel
