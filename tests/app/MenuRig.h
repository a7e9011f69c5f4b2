#pragma once

#include "app/AppModel.h"
#include "app/AppUpdater.h"
#include "app/History.h"
#include "app/MenuBarLabel.h"
#include "app/MurvelMenu.h"
#include "fakes/FakeApplicationWindows.h"
#include "fakes/FakeUpdateFramework.h"
#include "support/AppFakes.h"

#include <QAction>
#include <memory>

namespace murvel::test {

// The tray item and its menu over the application model and an updater, all on fakes, as the
// application puts them together.
struct MenuRig : AppFakes {
    MenuRig()
    {
        model.setUpdater(&updater);
        label.trayIcon().setContextMenu(&menu.menu());
    }
    ~MenuRig()
    {
        model.shutdown();
        runtime->forwardGate().open();
        runtime->loadGate().open();
        insertion.releasePaste();
        settle();
        clock.advance(std::chrono::seconds(10)); // the overlay's hiding after the last message
        settle();
    }

    // A launch that finds the voice pack on disk and loads it.
    void startReady()
    {
        stores.pack(VoicePackSize::standard).installed = true;
        model.start();
        waitUntil([&] { return model.voicePack().phase() == VoicePack::Phase::ready; });
        settle();
    }
    void requireUpdate()
    {
        settings.setValue(AppUpdater::requirementKey,
                          QVariantMap{{QStringLiteral("version"), QStringLiteral("200")},
                                      {QStringLiteral("displayVersion"), QStringLiteral("2.0")},
                                      {QStringLiteral("feed"), feed}});
        updater.start();
    }

    // The menu's action titled `title`, as the user would pick it.
    QAction* action(const QString& title)
    {
        for (QAction* action : menu.menu().actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }
    bool choose(const QString& title)
    {
        QAction* chosen = action(title);
        if (!chosen || !chosen->isEnabled())
            return false;
        chosen->trigger();
        settle();
        return true;
    }

    static inline const QString feed = QStringLiteral("https://updates.example.org/murvel/feed.json");

    History history{std::nullopt, settings};
    AppModel model{history, services()};
    FakeUpdateFramework framework;
    AppUpdater updater{model.dictation(), framework, settings, AppUpdater::BundleInfo{feed, QStringLiteral("100")}};
    FakeApplicationWindows windows;
    int windowOpenings = 0;
    int quitRequests = 0;
    MenuBarLabel label{model, windows, [this] { ++windowOpenings; }};
    MurvelMenu menu{model, updater, pasteboard, [this] { ++quitRequests; }};
};

} // namespace murvel::test
