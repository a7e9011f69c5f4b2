#pragma once

#include "common/SystemClock.h"
#include "dictation/TextInsertion.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/x11/X11InputService.h"
#include "platform/x11/X11KeySender.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"

namespace murvel::test {

// The real Linux layers a TextInsertion talks to, for tests inside the integration test environment.
struct X11Desktop {
    // Absent without a display.
    std::optional<TextInsertion::Services> services();

    // Runs a target search of `insertion` to its end (bounded).
    static std::optional<InsertionTarget> captureTarget(TextInsertion& insertion);

    X11Workspace workspace;
    AtspiAccessibility accessibility{[this] { return workspace.frontmostProcess(); }};
    SystemClock clock;
    std::unique_ptr<X11Pasteboard> pasteboard = X11Pasteboard::open();
    std::unique_ptr<X11Pasteboard> primarySelection = X11Pasteboard::open(QStringLiteral("PRIMARY"));
    X11KeySender keys;
    X11InputService input;
};

} // namespace murvel::test
