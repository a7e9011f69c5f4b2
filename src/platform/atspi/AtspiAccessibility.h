#pragma once

#include "platform/Accessibility.h"

#include <functional>
#include <optional>

namespace murvel {

// Accessibility through the AT-SPI bus. Every call into the AT-SPI library happens on one private thread,
// with a 0.25 s messaging time-out, so a hung application never blocks the GUI thread for long; an answer
// that does not come within 2 s (the thread held up) is taken as a question that could not complete.
//
// AT-SPI has no desktop-wide "focused element": the focus of the application that owns the active window is
// followed through the focus events on the bus, and found by a bounded walk of its tree only when no event
// has named it (FocusTracker).
class AtspiAccessibility final : public Accessibility {
public:
    // `activeProcess` answers the process of the active window, 0 when there is none, absent when the window
    // system did not answer in time (read on the GUI thread).
    explicit AtspiAccessibility(std::function<std::optional<qint64>()> activeProcess);

    bool isTrusted() const override { return m_available; }

    QCoro::Task<AXReply<AccessibleElement>> focusedElement() override;
    QCoro::Task<AXReply<AccessibleElement>> focusedElementOfApplication(qint64 processID) override;
    QCoro::Task<std::optional<qint64>> processOf(AccessibleElement element) override;
    QCoro::Task<AXReply<QString>> role(AccessibleElement element) override;
    QCoro::Task<AXReply<QString>> subrole(AccessibleElement element) override;
    QCoro::Task<AXReply<bool>> isEditable(AccessibleElement element) override;
    QCoro::Task<int> setFocused(AccessibleElement element) override;
    QCoro::Task<> raiseApplication(qint64 processID) override;

private:
    static bool startLibrary();

    std::function<std::optional<qint64>()> m_activeProcess;
    bool m_available = false;
};

} // namespace murvel
