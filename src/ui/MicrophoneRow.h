#pragma once

#include "platform/PrivacyAccess.h"
#include "ui/PermissionRow.h"

namespace murvel {

// The microphone grant, in settings or as a step of the setup flow.
class MicrophoneRow : public PermissionRow {
    Q_OBJECT
public:
    static Grant grantFor(MicrophoneStatus status, bool hasStep);

    MicrophoneRow(Permissions& permissions, std::optional<int> step = std::nullopt, bool isCurrentStep = false,
                  QWidget* parent = nullptr);

protected:
    Grant grant() const override;
    // Asks for the microphone, or opens the settings when it was refused; the permissions read it back.
    void act() override;
};

} // namespace murvel
