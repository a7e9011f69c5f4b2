#pragma once

#include "ui/PermissionRow.h"

namespace murvel {

// The Accessibility grant, which lets Murvel find the focused field and paste into it.
class AccessibilityRow : public PermissionRow {
    Q_OBJECT
public:
    // Where the desktop has no settings page for it, the button switches accessibility on itself.
    static Grant grantFor(bool granted, bool hasStep, bool desktopHasSettings);

    AccessibilityRow(Permissions& permissions, std::optional<int> step = std::nullopt, bool isCurrentStep = false,
                     QWidget* parent = nullptr);

protected:
    Grant grant() const override;
    void act() override;
};

} // namespace murvel
