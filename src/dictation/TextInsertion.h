#pragma once

#include "dictation/InsertionTarget.h"
#include "platform/Workspace.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <stop_token>

namespace murvel {

class Accessibility;
class Clock;

// Finds where a dictation's words go and delivers them there. One per dictation session, on the GUI thread.
class TextInsertion {
public:
    struct Services {
        Accessibility& accessibility;
        Workspace& workspace;
        Clock& clock;
    };

    struct Focus {
        qint64 processID = 0;
        AccessibleElement element;
    };
    // One reading of the desktop-wide keyboard focus.
    struct FocusReading {
        std::optional<Focus> focus; // only when an element inside a window has the focus
        int status = 0;
        bool focusedContainer = false; // a window or the application itself has the focus
    };

    explicit TextInsertion(Services services);

    // Starts looking for the destination at once: the frontmost application is taken before this returns and
    // the first focus reading is under way. Never throws; a stopped search answers no target.
    QCoro::Task<std::optional<InsertionTarget>> captureTarget(std::stop_token stop);

    QCoro::Task<FocusReading> readFocus();
    QCoro::Task<bool> isPasswordField(AccessibleElement element);
    QCoro::Task<bool> appFocusIsPassword(qint64 processID);

private:
    QCoro::Task<std::optional<InsertionTarget>> findTarget(std::optional<RunningApplication> frontmost, qint64 ownProcessID,
                                                           std::stop_token stop);
    QCoro::Task<FocusReading> rereadWhileTransient(FocusReading reading, const RunningApplication& frontmost, int& reads,
                                                   std::stop_token stop);
    static QString displayName(const RunningApplication& application);

    Services m_services;
};

} // namespace murvel
