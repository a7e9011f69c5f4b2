#include "ui/MicrophoneRow.h"

#include "app/Permissions.h"
#include "common/TaskHandle.h"

namespace murvel {

PermissionRow::Grant MicrophoneRow::grantFor(MicrophoneStatus status, bool hasStep)
{
    const bool blocked = Permissions::isBlocked(status);
    return {
        hasStep ? tr("Allow Microphone Access") : tr("Microphone"),
        blocked ? tr("Allow Murvel under Microphone in Settings") : tr("Records only when you start dictating"),
        QStringLiteral("mic"),
        status == MicrophoneStatus::authorized,
        blocked ? tr("Open Settings") : tr("Allow"),
    };
}

MicrophoneRow::MicrophoneRow(Permissions& permissions, std::optional<int> step, bool isCurrentStep, QWidget* parent)
    : PermissionRow(permissions, step, isCurrentStep, parent)
{
    refresh();
}

PermissionRow::Grant MicrophoneRow::grant() const
{
    return grantFor(m_permissions.microphoneStatus(), m_step.has_value());
}

void MicrophoneRow::act()
{
    // The answer may come after the row is gone; the permissions still want to hear it.
    TaskHandle::start(&m_permissions, [permissions = &m_permissions](std::stop_token) -> QCoro::Task<> {
        co_await permissions->requestMicrophone();
    });
}

} // namespace murvel
