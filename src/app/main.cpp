#include "app/DictationWiring.h"
#include "app/SingleInstance.h"
#include "app/Translations.h"
#include "app/TrayIcon.h"
#include "asr/QwenAsrRuntime.h"
#include "common/AppAnalytics.h"
#include "common/MurvelError.h"
#include "platform/qt/FileSettings.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <memory>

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

    std::unique_ptr<DictationWiring> dictation;
    try {
        dictation = std::make_unique<DictationWiring>(settings, AppAnalytics::shared(),
                                                      std::make_shared<asr::QwenAsrRuntime>());
        dictation->start(DictationWiring::voicePackDirectory(settings));
    } catch (const MurvelError& error) {
        qWarning("Dictation is off: %s", error.what());
    }

    MainWindow window;
    TrayIcon tray;
    QObject::connect(&instance, &SingleInstance::showRequested, &window, &MainWindow::present);
    QObject::connect(&tray, &TrayIcon::openRequested, &window, &MainWindow::present);
    QObject::connect(&tray, &TrayIcon::quitRequested, &app, &QApplication::quit);
    window.present();
    return app.exec();
}
