#pragma once

#include "fakes/FakeLoginItem.h"
#include "support/ModelRig.h"
#include "ui/MainWindow.h"
#include "ui/SetupView.h"

namespace murvel::test {

// The application model and its updater, as the main window sees them.
struct WindowRig : ModelRig {
    // The window follows a required update once the event loop has passed it on.
    void requireUpdate()
    {
        ModelRig::requireUpdate();
        settle();
    }

    MainWindow::Services windowServices() { return {pasteboard, clock, settings, input, loginItem, analytics}; }
    SetupView::Services setupServices() { return {settings, input, loginItem}; }

    FakeLoginItem loginItem;
};

} // namespace murvel::test
