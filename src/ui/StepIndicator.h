#pragma once

#include "ui/Tint.h"

#include <QString>
#include <optional>

namespace murvel {

// The symbol of a row that can also be a numbered step of the setup flow: its own symbol in settings,
// a numbered circle while the step is open, a green checkmark once it is done.
struct StepIndicator {
    QString systemImage;
    Tint tint;

    static StepIndicator of(const QString& ownSymbol, std::optional<int> step, bool isCurrentStep, bool done);

    bool operator==(const StepIndicator&) const = default;
};

} // namespace murvel
