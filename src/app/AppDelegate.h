#pragma once

// Qt's headers first: moc cannot read the standard library's concepts when QCoro's come first.
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/AppModel.h"
#include "app/AppUpdater.h"
#include "app/DockPresence.h"
#include "app/History.h"
#include "common/TaskHandle.h"

#include <functional>
#include <optional>

namespace murvel {

class ApplicationWindows;
class UpdateFramework;

// The application's delegate: creates the long-lived objects of the application in a fixed order,
// starts them once launching has finished, shows the main window unless this is a quiet login launch,
// refreshes the grants whenever the application becomes active, and turns a quit during a dictation
// into a quit that waits for the dictation to end. GUI thread only, one for the life of the process.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    enum class TerminateReply { now, later };

    struct Services {
        AppModel::Services model;
        ApplicationWindows& windows;
        UpdateFramework& updates;
        AppUpdater::BundleInfo bundle;
        // Where the history is kept; none keeps it in memory only.
        std::optional<QString> historyFile;
        bool launchedAsLoginItem = false;
        // Ends the application's event loop.
        std::function<void()> terminate;
    };

    // The argument the autostart entry's Exec line carries, so that a login launch can be told apart.
    static inline const QString loginItemArgument = QStringLiteral("--login-item");

    explicit AppDelegate(Services services, QObject* parent = nullptr);
    ~AppDelegate() override;

    AppModel& app() { return m_app; }
    AppUpdater& updater() { return m_updater; }
    bool launchedAsLoginItem() const { return m_launchedAsLoginItem; }

    // Whether the command line (program name first) is that of a launch at login.
    static bool isLoginItemLaunch(const QStringList& arguments);

    void applicationDidFinishLaunching();
    // A second launch of the application: always shows the main window.
    bool applicationShouldHandleReopen();
    void applicationDidBecomeActive();
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();

    // A quit asked for by the user: ends the application now, or once the dictation has ended.
    void requestQuit();

private:
    void followApplicationState();

    std::function<void()> m_terminate;
    AppAnalytics& m_analytics;
    const bool m_launchedAsLoginItem;
    DockPresence m_dock;
    History m_history;
    AppModel m_app;
    AppUpdater m_updater;
    TaskHandle m_deferredQuit;
    bool m_hasTerminated = false;
};

} // namespace murvel
