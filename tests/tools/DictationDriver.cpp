// Murvel's dictation with the stored trigger on the real desktop services, but a scripted speech
// runtime and an analytics client that sends nothing. Prints, for the test that drives it:
//   "ready" once the trigger is on and the voice pack is loaded,
//   "phase: <phase>" on every phase change, "message: <text>" for every message shown,
//   "event: <name> <result>" for every usage event that would have been sent.
#include "app/DictationWiring.h"
#include "dictation/Dictation.h"
#include "dictation/Transcriber.h"
#include "common/AppAnalytics.h"
#include "fakes/FakeAnalyticsClient.h"
#include "fakes/FakeSpeechRuntime.h"
#include "fakes/MemorySettings.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace murvel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    auto runtime = std::make_shared<test::FakeSpeechRuntime>();
    runtime->setScript({.tokens = {1, 2, 3}, .words = {{1, "hello"}, {2, " from"}, {3, " murvel"}}});

    test::MemorySettings settings;
    test::FakeAnalyticsClient* client = nullptr;
    AppAnalytics analytics(settings, QStringLiteral("phc_abcdefghijk"), QStringLiteral("https://eu.i.posthog.com"),
                           [&client](AnalyticsClient::Configuration configuration) {
                               auto made = std::make_unique<test::FakeAnalyticsClient>(std::move(configuration));
                               client = made.get();
                               return made;
                           });
    analytics.start();

    QTemporaryDir voicePack;
    QFile marker(voicePack.filePath(QStringLiteral(".complete")));
    marker.open(QIODevice::WriteOnly);
    marker.close();

    DictationWiring wiring(settings, analytics, runtime);
    Dictation& dictation = wiring.dictation();
    QObject::connect(&dictation, &Dictation::phaseChanged, [&dictation] {
        std::printf("phase: %s\n", qPrintable(Dictation::rawValue(dictation.phase())));
    });
    QObject::connect(&dictation, &Dictation::messageChanged, [&dictation] {
        std::printf("message: %s\n", qPrintable(dictation.message()));
    });
    wiring.start(voicePack.path().toStdString());

    std::size_t printed = 0;
    bool ready = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ready && wiring.transcriber().isLoaded()) {
            ready = true;
            std::printf("ready\n");
        }
        for (; client && printed < client->sent.size(); ++printed) {
            const AnalyticsEvent& event = client->sent[printed];
            std::printf("event: %s %s\n", qPrintable(event.name),
                        qPrintable(event.properties.value(QStringLiteral("result")).toString()));
        }
    });
    poll.start(20);
    return app.exec();
}
