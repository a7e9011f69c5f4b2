#pragma once

#include "app/AppModel.h"
#include "app/AppUpdater.h"
#include "app/History.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakeUpdateFramework.h"
#include "support/AppFakes.h"
#include "ui/MainWindow.h"
#include "ui/SetupView.h"

#include <chrono>
#include <memory>

namespace murvel::test {

// The application model over fakes with an updater beside it, as the main window sees them.
struct WindowRig : AppFakes {
    WindowRig() { model.setUpdater(updater.get()); }

    ~WindowRig()
    {
        using namespace std::chrono_literals;
        model.shutdown();
        runtime->forwardGate().open();
        runtime->loadGate().open();
        insertion.releasePaste();
        // A load still on its way would come back to a transcriber that is gone.
        waitUntil([&] { return !VoicePack::isBusy(model.voicePack().phase()) || model.voicePack().phase() == VoicePack::Phase::checking; }, 5s);
        settle();
        clock.advance(10s); // the overlay hides after its last message
        settle();
    }

    // The launch: the voice pack is looked for (and loaded when it is there).
    void start()
    {
        using namespace std::chrono_literals;
        model.start();
        waitUntil([&] { return !VoicePack::isBusy(model.voicePack().phase()); }, 5s);
        settle();
    }
    void startReady()
    {
        stores.pack(VoicePackSize::standard).installed = true;
        start();
    }
    void requireUpdate()
    {
        settings.setValue(AppUpdater::requirementKey,
                          QVariantMap{{QStringLiteral("version"), QStringLiteral("200")},
                                      {QStringLiteral("displayVersion"), QStringLiteral("2.0")},
                                      {QStringLiteral("feed"), feed}});
        updater->start();
        settle();
    }

    MainWindow::Services windowServices() { return {pasteboard, clock, settings, input, loginItem, analytics}; }
    SetupView::Services setupServices() { return {settings, input, loginItem}; }

    static inline const QString feed = QStringLiteral("https://updates.example.org/murvel/feed.json");
    History history{std::nullopt, settings};
    AppModel model{history, services()};
    FakeUpdateFramework framework;
    FakeLoginItem loginItem;
    std::unique_ptr<AppUpdater> updater =
        std::make_unique<AppUpdater>(model.dictation(), framework, settings, AppUpdater::BundleInfo{feed, "100"});
};

} // namespace murvel::test
