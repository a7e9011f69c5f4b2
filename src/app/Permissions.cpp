#include "app/Permissions.h"

#include <QPointer>

namespace murvel {

Permissions::Permissions(PrivacyAccess& system, QObject* parent) : QObject(parent), m_system(system) {}

bool Permissions::allGranted() const
{
    return m_microphoneStatus == MicrophoneStatus::authorized && m_accessibilityGranted;
}

void Permissions::refresh()
{
    setMicrophoneStatus(m_system.microphoneStatus());
    const bool wasGranted = m_accessibilityGranted;
    setAccessibilityGranted(m_system.isAccessibilityTrusted() && m_system.canPostEvents());
    // The application restarts what needed the grant; a withdrawn grant needs nothing.
    if (!wasGranted && m_accessibilityGranted)
        onAccessibilityGranted();
}

QCoro::Task<> Permissions::requestMicrophone()
{
    if (m_system.microphoneStatus() == MicrophoneStatus::notDetermined) {
        QPointer<Permissions> self(this);
        co_await m_system.requestMicrophoneAccess();
        if (!self)
            co_return;
    } else if (m_microphoneStatus != MicrophoneStatus::authorized) {
        openPrivacySettings(microphonePane);
    }
    refresh();
}

void Permissions::requestAccessibility()
{
    if (!m_system.requestAccessibilityTrust() || !m_system.canPostEvents())
        openPrivacySettings(accessibilityPane);
    refresh();
}

bool Permissions::accessibilityHasSettings() const
{
    return m_system.hasPrivacySettings(accessibilityPane);
}

void Permissions::openPrivacySettings(const QString& pane)
{
    m_system.openPrivacySettings(pane);
}

void Permissions::setMicrophoneStatus(MicrophoneStatus status)
{
    if (status == m_microphoneStatus)
        return;
    m_microphoneStatus = status;
    emit microphoneStatusChanged();
}

void Permissions::setAccessibilityGranted(bool granted)
{
    if (granted == m_accessibilityGranted)
        return;
    m_accessibilityGranted = granted;
    emit accessibilityGrantedChanged();
}

} // namespace murvel
