#include "app/AppDelegate.h"

#include "common/AppAnalytics.h"
#include "platform/SystemTray.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>

namespace murvel {

AppDelegate::AppDelegate(Services services, QObject* parent)
    : QObject(parent),
      m_terminate(std::move(services.terminate)),
      m_analytics(services.model.analytics),
      m_launchedAsLoginItem(services.launchedAsLoginItem),
      m_tray(services.tray),
      m_dock(services.windows, services.model.clock),
      m_history(services.historyFile, services.model.settings),
      m_app(m_history, services.model),
      m_updater(m_app.dictation(), services.updates, services.model.settings, std::move(services.bundle))
{
    m_app.setUpdater(&m_updater);
    followApplicationState();
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::followApplicationState()
{
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
        application->installEventFilter(this);
    }
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
        return false;
    requestQuit();
    return true;
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_analytics.start();
    m_app.start();
    m_updater.start();
    m_dock.start();
    // After setup, a launch at login stays quietly in the system tray, when there is one.
    if (m_launchedAsLoginItem && m_app.hasCompletedSetup() && m_tray.isAvailable())
        return;
    m_app.showWindow();
}

bool AppDelegate::applicationShouldHandleReopen()
{
    m_app.showWindow();
    return true;
}

void AppDelegate::applicationDidBecomeActive()
{
    m_app.permissions().refresh();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    Dictation& dictation = m_app.dictation();
    if (!dictation.isBusy())
        return TerminateReply::now;
    // A dictation started now would be cut off by the quit.
    dictation.refuseNewSessions();
    if (m_deferredQuit.isFinished())
        m_deferredQuit = TaskHandle::start(this, [&dictation, self = QPointer(this)](std::stop_token) -> QCoro::Task<> {
            co_await dictation.cancelAndWait();
            if (self)
                self->m_terminate();
        });
    return TerminateReply::later;
}

void AppDelegate::requestQuit()
{
    if (applicationShouldTerminate() == TerminateReply::now)
        m_terminate();
}

void AppDelegate::applicationWillTerminate()
{
    if (std::exchange(m_hasTerminated, true))
        return;
    m_app.shutdown();
    m_analytics.flush();
}

} // namespace murvel
