#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "app/TrayIcon.h"
#include "platform/qt/FileSettings.h"
#include "ui/MainWindow.h"

#include <QApplication>

using namespace murvel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Murvel"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.claim())
        return 0;

    FileSettings settings;
    installTranslations(interfaceLocale(settings));

    MainWindow window;
    TrayIcon tray;
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &MainWindow::present);
    QObject::connect(&tray, &TrayIcon::openRequested, &window, &MainWindow::present);
    QObject::connect(&tray, &TrayIcon::quitRequested, &app, &QApplication::quit);
    window.present();
    return app.exec();
}
