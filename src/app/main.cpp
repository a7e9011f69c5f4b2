#include "app/AppDelegate.h"
#include "app/DesktopServices.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "app/TrayIcon.h"
#include "asr/QwenAsrRuntime.h"
#include "common/AppAnalytics.h"
#include "common/MurvelError.h"
#include "platform/qt/FileSettings.h"
#include "ui/MainWindow.h"
#include "voicepack/ModelPackStore.h"

#include <QApplication>
#include <memory>

using namespace murvel;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Murvel"));
    // Closing the last window leaves the application in the system tray.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.claim())
        return 0;

    FileSettings settings;
    installTranslations(interfaceLocale(settings));

    std::unique_ptr<DesktopServices> desktop;
    try {
        desktop = std::make_unique<DesktopServices>(settings);
    } catch (const MurvelError& error) {
        qCritical("Murvel cannot run here: %s", error.what());
        return 1;
    }

    AppDelegate delegate({
        .model = desktop->modelServices(ModelPackStore::factory(), std::make_shared<asr::QwenAsrRuntime>(),
                                        AppAnalytics::shared()),
        .windows = desktop->windows(),
        .updates = desktop->updates(),
        .bundle = AppUpdater::BundleInfo::fromBuild(),
        .historyFile = History::defaultFile(),
        .launchedAsLoginItem = AppDelegate::isLoginItemLaunch(QCoreApplication::arguments()),
        .terminate = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); },
    });
    AppModel& model = delegate.app();

    MainWindow window;
    TrayIcon tray;
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &AppDelegate::applicationShouldHandleReopen);
    QObject::connect(&tray, &TrayIcon::openRequested, &model, [&model] { model.showWindow(); });
    QObject::connect(&tray, &TrayIcon::quitRequested, &delegate, &AppDelegate::requestQuit);
    // Requests made in one turn of the event loop open the window once.
    QObject::connect(
        &model, &AppModel::windowRequestsChanged, &window,
        [&model, &window] {
            if (model.takePendingWindowRequest())
                window.present();
        },
        Qt::QueuedConnection);

    delegate.applicationDidFinishLaunching();
    return application.exec();
}
