#pragma once

#include "app/AppModel.h"
#include "app/AppUpdater.h"
#include "app/History.h"
#include "fakes/FakeUpdateFramework.h"
#include "support/AppFakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace murvel::test {

// The application model over fakes, with an updater beside it as the application has one.
struct ModelRig : AppFakes {
    ModelRig() { model.setUpdater(updater.get()); }

    ~ModelRig()
    {
        using namespace std::chrono_literals;
        model.shutdown();
        runtime->forwardGate().open();
        runtime->loadGate().open();
        insertion.releasePaste();
        // A load still on its way would come back to a transcriber that is gone; a pack never
        // looked at stays `checking` with nothing running.
        waitUntil([&] { return !packIsBusy() || model.voicePack().phase() == VoicePack::Phase::checking; }, 5s);
        settle();
        clock.advance(10s); // the overlay hides after its last message
        settle();
    }

    // The launch: the voice pack is looked for (and loaded when it is there).
    void start()
    {
        using namespace std::chrono_literals;
        model.start();
        waitUntil([&] { return !packIsBusy(); }, 5s);
        settle();
    }
    bool packIsBusy() { return VoicePack::isBusy(model.voicePack().phase()); }
    // A loaded voice pack, after a launch that found it on disk.
    void startReady()
    {
        stores.pack(VoicePackSize::standard).installed = true;
        start();
        ASSERT_EQ(model.voicePack().phase(), VoicePack::Phase::ready);
    }
    void requireUpdate()
    {
        settings.setValue(AppUpdater::requirementKey,
                          QVariantMap{{QStringLiteral("version"), QStringLiteral("200")},
                                      {QStringLiteral("displayVersion"), QStringLiteral("2.0")},
                                      {QStringLiteral("feed"), feed}});
        updater->start();
    }
    ShortcutCenter::PressResult press()
    {
        const ShortcutCenter::PressResult result = model.shortcut().pressed();
        settle();
        return result;
    }
    void waitForText() { ASSERT_TRUE(speakUntilHeard(model.dictation())); }

    static inline const QString feed = QStringLiteral("https://updates.example.org/murvel/feed.json");
    History history{std::nullopt, settings};
    AppModel model{history, services()};
    FakeUpdateFramework framework;
    std::unique_ptr<AppUpdater> updater =
        std::make_unique<AppUpdater>(model.dictation(), framework, settings, AppUpdater::BundleInfo{feed, "100"});
};

} // namespace murvel::test
