#include "app/AppDelegate.h"
#include "app/DesktopServices.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "app/MenuBarLabel.h"
#include "app/MurvelMenu.h"
#include "asr/QwenAsrRuntime.h"
#include "common/AppAnalytics.h"
#include "common/DataDirectory.h"
#include "common/MurvelError.h"
#include "common/PrivateFile.h"
#include "platform/qt/FileSettings.h"
#include "platform/qt/XdgAutostartLoginItem.h"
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
    if (const auto claim = instance.claim(); claim != SingleInstance::Claim::claimed)
        return claim == SingleInstance::Claim::handedOver ? 0 : 1;

    FileSettings settings;
    // What the user said lives here; earlier versions left the folder readable by others.
    PrivateFile::makeOwnFolder(dataDirectory());
    useInterfaceLocale(interfaceLocale(settings));

    std::unique_ptr<DesktopServices> desktop;
    try {
        desktop = std::make_unique<DesktopServices>(settings);
    } catch (const MurvelError& error) {
        qCritical("Murvel cannot run here: %s", error.what());
        return 1;
    }

    const AppModel::Services services =
        desktop->modelServices(ModelPackStore::factory(), std::make_shared<asr::QwenAsrRuntime>(), AppAnalytics::shared());
    AppDelegate delegate({
        .model = services,
        .windows = desktop->windows(),
        .updates = desktop->updates(),
        .bundle = AppUpdater::BundleInfo::fromBuild(),
        .historyFile = History::defaultFile(),
        .launchedAsLoginItem = AppDelegate::isLoginItemLaunch(QCoreApplication::arguments()),
        .terminate = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); },
    });
    AppModel& model = delegate.app();

    XdgAutostartLoginItem loginItem = XdgAutostartLoginItem::forThisApplication();
    MainWindow window(model, {services.pasteboard, services.clock, services.settings, services.input, loginItem,
                              AppAnalytics::shared()});
    QObject::connect(&window, &MainWindow::quitRequested, &delegate, &AppDelegate::requestQuit);
    // The tray item is the one place that opens the main window when the model asks for it.
    MenuBarLabel label(model, desktop->windows(), [&window] { window.present(); });
    MurvelMenu menu(model, delegate.updater(), services.pasteboard, [&delegate] { delegate.requestQuit(); });
    label.trayIcon().setContextMenu(&menu.menu());
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &AppDelegate::applicationShouldHandleReopen);

    delegate.applicationDidFinishLaunching();
    return application.exec();
}
