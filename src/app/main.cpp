#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/DesktopServices.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "app/MenuBarLabel.h"
#include "app/MurvelMenu.h"
#include "asr/QwenAsrRuntime.h"
#include "BuildConfig.h"
#include "common/AppAnalytics.h"
#include "common/DataDirectory.h"
#include "common/MurvelError.h"
#include "platform/posix/TerminationSignals.h"
#include "common/PrivateFile.h"
#include "platform/qt/FileSettings.h"
#include "platform/qt/QtSystemTray.h"
#include "platform/qt/XdgAutostartLoginItem.h"
#include "platform/x11/X11Connection.h"
#include "ui/MainWindow.h"
#include "voicepack/ModelPackStore.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <memory>

using namespace murvel;

namespace {

// What can be answered before the desktop is opened: --help and --version, and whether there is an X11
// display at all (Qt would abort with a message about its plugins). Returns false when the process must
// end with a failure.
bool preflight(int& argc, char** argv)
{
    QCoreApplication application(argc, argv);
    FileSettings settings;
    useInterfaceLocale(interfaceLocale(settings));
    CommandLine commandLine;
    commandLine.answerHelpAndVersion(QCoreApplication::arguments());
    if (X11Connection().isConnected())
        return true;
    // A mistake on the command line, or --help-all, is answered before the missing display is reported.
    commandLine.process(QCoreApplication::arguments());
    const QString message = QCoreApplication::translate(
        "main", "Murvel needs an X11 desktop session, and no X display could be opened (DISPLAY is “%1”).");
    std::fprintf(stderr, "%s\n", qUtf8Printable(message.arg(qEnvironmentVariable("DISPLAY"))));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Murvel"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(build::version));
    if (!preflight(argc, argv))
        return 1;

    QApplication application(argc, argv);
    // Docks and task bars match the windows to the launcher by this name and by the window class, which is
    // the application name: the launcher's StartupWMClass.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(build::bundleIdentifier));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QString::fromLatin1(build::bundleIdentifier), QIcon(QStringLiteral(":/desktop/app-icon.svg"))));
    // Closing the last window leaves the application in the system tray.
    QApplication::setQuitOnLastWindowClosed(false);
    CommandLine commandLine;
    commandLine.process(QCoreApplication::arguments());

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

    QtSystemTray tray;
    const AppModel::Services services =
        desktop->modelServices(ModelPackStore::factory(), std::make_shared<asr::QwenAsrRuntime>(), AppAnalytics::shared());
    AppDelegate delegate({
        .model = services,
        .windows = desktop->windows(),
        .updates = desktop->updates(),
        .tray = tray,
        .bundle = AppUpdater::BundleInfo::fromBuild(),
        .historyFile = History::defaultFile(),
        .launchedAsLoginItem = commandLine.isLoginItemLaunch(),
        // Leaves the event loop without asking the windows: the main window only hides when asked to close.
        .terminate = [] { QCoreApplication::exit(0); },
    });
    AppModel& model = delegate.app();
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &delegate, &AppDelegate::requestQuit);

    XdgAutostartLoginItem loginItem = XdgAutostartLoginItem::forThisApplication();
    MainWindow window(model, {services.pasteboard, services.clock, services.settings, services.input, loginItem,
                              AppAnalytics::shared()});
    QObject::connect(&window, &MainWindow::quitRequested, &delegate, &AppDelegate::requestQuit);
    // The tray item is the one place that opens the main window when the model asks for it.
    MenuBarLabel label(model, desktop->windows(), [&window] { window.present(); });
    MurvelMenu menu(model, delegate.updater(), services.pasteboard, [&delegate] { delegate.requestQuit(); });
    label.trayIcon().setContextMenu(&menu.menu());
    MurvelMenu windowMenu(model, delegate.updater(), services.pasteboard, {});
    window.followTray(tray, windowMenu.menu());
    // The texts that send the user to Murvel name the window or the tray, whichever is there.
    model.isWindowShown = [&window] { return window.isVisible() && !window.isMinimized(); };
    const auto followTray = [&model, &tray] { model.setHasSystemTray(tray.isAvailable()); };
    QObject::connect(&tray, &SystemTray::availabilityChanged, &model, followTray);
    followTray();
    QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &AppDelegate::applicationShouldHandleReopen);

    delegate.applicationDidFinishLaunching();
    return application.exec();
}
