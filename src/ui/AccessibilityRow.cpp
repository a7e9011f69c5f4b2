#include "ui/AccessibilityRow.h"

#include "app/Permissions.h"

namespace murvel {

PermissionRow::Grant AccessibilityRow::grantFor(bool granted, bool hasStep, bool desktopHasSettings)
{
    QString missing = desktopHasSettings
        ? tr("Allow Murvel under Accessibility in Settings")
        : tr("Turns on accessibility for this desktop session, so that Murvel can find where you type");
    return {
        hasStep ? tr("Allow Accessibility Access") : tr("Accessibility"),
        granted ? tr("Lets Murvel insert text into other apps") : std::move(missing),
        QStringLiteral("accessibility"),
        granted,
        desktopHasSettings ? tr("Open Settings") : tr("Turn On"),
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
    return grantFor(m_permissions.accessibilityGranted(), m_step.has_value(), m_permissions.accessibilityHasSettings());
}

void AccessibilityRow::act()
{
    m_permissions.requestAccessibility();
}

} // namespace murvel
