#pragma once

#include "app/MenuBarLabel.h"
#include "app/MurvelMenu.h"
#include "fakes/FakeApplicationWindows.h"
#include "support/ModelRig.h"

#include <QAction>

namespace murvel::test {

// The tray item and its menu over the application model and an updater, all on fakes, as the
// application puts them together.
struct MenuRig : ModelRig {
    MenuRig() { label.trayIcon().setContextMenu(&menu.menu()); }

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

    FakeApplicationWindows windows;
    int windowOpenings = 0;
    int quitRequests = 0;
    MenuBarLabel label{model, windows, [this] { ++windowOpenings; }};
    MurvelMenu menu{model, *updater, pasteboard, [this] { ++quitRequests; }};
};

} // namespace murvel::test
