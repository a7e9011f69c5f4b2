#include "support/SnapshotCapture.h"

namespace murvel::test {

QCoro::Task<> captureInto(Pasteboard& pasteboard, std::optional<SnapshotOutcome>& outcome)
{
    try {
        outcome.emplace(co_await ClipboardSnapshot::capture(pasteboard));
    } catch (const ClipboardSnapshot::Failure& failure) {
        outcome.emplace(failure);
    }
}

} // namespace murvel::test
