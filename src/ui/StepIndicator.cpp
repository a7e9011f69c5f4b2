#include "ui/StepIndicator.h"

namespace murvel {

StepIndicator StepIndicator::of(const QString& ownSymbol, std::optional<int> step, bool isCurrentStep, bool done)
{
    if (!step)
        return {ownSymbol, done ? Tint::secondary : Tint::orange};
    if (done)
        return {QStringLiteral("checkmark.circle.fill"), Tint::green};
    return {QStringLiteral("%1.circle").arg(*step), isCurrentStep ? Tint::orange : Tint::secondary};
}

} // namespace murvel
