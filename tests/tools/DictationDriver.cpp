// Murvel's application model on the real desktop services, but with a scripted speech runtime, a voice
// pack that is always installed and an analytics client that sends nothing. `--trigger JSON` sets the
// stored trigger (the default is Right Alt); `--language zh_CN` speaks Chinese; `--heartbeat` prints
// "tick: <milliseconds>" from the GUI thread every 50 ms, to show how long it was held up. Prints, for the
// test that drives it:
//   "ready" once the trigger is on and the voice pack is loaded,
//   "phase: <phase>" on every phase change, "message: <text>" for every message shown,
//   "event: <name> <result>" for every usage event that would have been sent,
//   "history: <text>" for every text the history takes,
//   "log: <milliseconds> <line>" for every line of the insertion and dictation-state logs, with the
//   monotonic clock's time.
// It quits the way the application does, through its delegate, also on SIGTERM.
#include "app/AppDelegate.h"
#include "app/DesktopServices.h"
#include "app/History.h"
#include "app/Translations.h"
#include "common/AppAnalytics.h"
#include "platform/posix/TerminationSignals.h"
#include "shortcuts/HotKeys.h"
#include "fakes/FakePackStores.h"
#include "fakes/FakeSpeechRuntime.h"
#include "fakes/FakeSystemTray.h"
#include "fakes/MemorySettings.h"
#include "support/DictationDriverProcess.h"
#include "support/FakeAnalytics.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

using namespace murvel;

namespace {

QtMessageHandler defaultHandler = nullptr;

void printLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "murvel.insertion") != 0 && qstrcmp(context.category, "murvel.dictation-state") != 0) {
        defaultHandler(type, context, message);
        return;
    }
    std::printf("log: %.3f %s\n", test::DictationDriverProcess::monotonicMilliseconds(), qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    defaultHandler = qInstallMessageHandler(&printLog);

    auto runtime = std::make_shared<test::FakeSpeechRuntime>();
    runtime->setScript({.tokens = {1, 2, 3}, .words = {{1, "hello"}, {2, " from"}, {3, " murvel"}}});

    test::MemorySettings settings;
    if (const int at = app.arguments().indexOf(QStringLiteral("--trigger")); at > 0 && at + 1 < app.arguments().size()) {
        const auto trigger = DictationTrigger::fromJson(app.arguments().at(at + 1).toUtf8());
        if (!trigger)
            return 2;
        HotKeys::setSavedTrigger(settings, trigger);
    }
    const QStringList arguments = app.arguments();
    if (const int at = arguments.indexOf(QStringLiteral("--language")); at > 0 && at + 1 < arguments.size())
        useInterfaceLocale(QLocale(arguments.at(at + 1)));
    test::FakeAnalytics statistics(settings);
    AppAnalytics& analytics = statistics.analytics;

    test::FakePackStores stores;
    stores.pack(VoicePackSize::standard).installed = true;

    DesktopServices desktop(settings);
    test::FakeSystemTray tray(false);
    AppDelegate delegate({
        .model = desktop.modelServices(stores.factory(), runtime, analytics),
        .windows = desktop.windows(),
        .updates = desktop.updates(),
        .tray = tray,
        .bundle = AppUpdater::BundleInfo::fromBuild(),
        .historyFile = std::nullopt,
        .terminate = [] { QCoreApplication::exit(0); },
    });
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &delegate, &AppDelegate::requestQuit);
    AppModel& model = delegate.app();
    Dictation& dictation = model.dictation();
    QObject::connect(&dictation, &Dictation::phaseChanged, [&dictation] {
        std::printf("phase: %s\n", qPrintable(Dictation::rawValue(dictation.phase())));
    });
    QObject::connect(&dictation, &Dictation::messageChanged, [&dictation] {
        std::printf("message: %s\n", qPrintable(dictation.message()));
    });
    History& history = model.history();
    QObject::connect(&history, &History::entriesChanged, [&history] {
        if (!history.entries().isEmpty())
            std::printf("history: %s\n", qPrintable(history.entries().first().text));
    });
    delegate.applicationDidFinishLaunching();

    std::size_t printed = 0;
    bool ready = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ready && model.voicePack().phase() == VoicePack::Phase::ready) {
            ready = true;
            std::printf("ready\n");
        }
        for (; statistics.client && printed < statistics.client->sent.size(); ++printed) {
            const AnalyticsEvent& event = statistics.client->sent[printed];
            std::printf("event: %s %s\n", qPrintable(event.name),
                        qPrintable(event.properties.value(QStringLiteral("result")).toString()));
        }
    });
    poll.start(20);
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [] {
        std::printf("tick: %.3f\n", test::DictationDriverProcess::monotonicMilliseconds());
    });
    if (arguments.contains(QStringLiteral("--heartbeat")))
        heartbeat.start(50);
    return app.exec();
}
