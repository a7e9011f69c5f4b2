#pragma once

#include "dictation/ClipboardSnapshot.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <variant>

namespace murvel::test {

// What ClipboardSnapshot::capture ended with: the snapshot, or the failure it threw.
using SnapshotOutcome = std::variant<ClipboardSnapshot, ClipboardSnapshot::Failure>;

// Captures `pasteboard`; `outcome` is set once the capture ends.
QCoro::Task<> captureInto(Pasteboard& pasteboard, std::optional<SnapshotOutcome>& outcome);

} // namespace murvel::test
