#include "ui/AccessibilityRow.h"

#include "app/Permissions.h"

namespace murvel {

PermissionRow::Grant AccessibilityRow::grantFor(bool granted, bool hasStep)
{
    return {
        hasStep ? tr("Allow Accessibility Access") : tr("Accessibility"),
        granted ? tr("Lets Murvel insert text into other apps") : tr("Allow Murvel under Accessibility in Settings"),
        QStringLiteral("accessibility"),
        granted,
        tr("Open Settings"),
    };
}

AccessibilityRow::AccessibilityRow(Permissions& permissions, std::optional<int> step, bool isCurrentStep,
                                   QWidget* parent)
    : PermissionRow(permissions, step, isCurrentStep, parent)
{
    refresh();
}

PermissionRow::Grant AccessibilityRow::grant() const
{
    return grantFor(m_permissions.accessibilityGranted(), m_step.has_value());
}

void AccessibilityRow::act()
{
    m_permissions.requestAccessibility();
}

} // namespace murvel
