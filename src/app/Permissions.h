#pragma once

// moc cannot parse the coroutine headers; it needs none of them.
#ifndef Q_MOC_RUN
#include "platform/PrivacyAccess.h"

#include <QCoro/QCoroTask>
#endif
#include <QObject>
#include <QString>
#include <functional>

namespace murvel {

// The two grants dictation needs, the microphone and Accessibility, as last read from the desktop.
// Nothing is read at construction; the first refresh fills both values. Lives on the GUI thread.
class Permissions final : public QObject {
    Q_OBJECT

public:
    static inline const QString microphonePane = QStringLiteral("Microphone");
    static inline const QString accessibilityPane = QStringLiteral("Accessibility");

    explicit Permissions(PrivacyAccess& system, QObject* parent = nullptr);

    MicrophoneStatus microphoneStatus() const { return m_microphoneStatus; }
    // Trusted for Accessibility and allowed to send key events.
    bool accessibilityGranted() const { return m_accessibilityGranted; }

    bool allGranted() const;
    // Denied or restricted: asking again would show nothing, so the request opens the settings instead.
    bool microphoneBlocked() const { return isBlocked(m_microphoneStatus); }
    static bool isBlocked(MicrophoneStatus status)
    {
        return status == MicrophoneStatus::denied || status == MicrophoneStatus::restricted;
    }

    // Called once each time Accessibility goes from missing to granted at a refresh.
    std::function<void()> onAccessibilityGranted = [] {};

    void refresh();
    // Asks for the microphone when it was never asked, otherwise sends the user to the settings; then refreshes.
    QCoro::Task<> requestMicrophone();
    // Turns Accessibility on or asks for it, and sends the user to the settings when that was not enough.
    void requestAccessibility();
    void openPrivacySettings(const QString& pane);
    // Whether asking for Accessibility can send the user to the desktop's settings; where it cannot,
    // the request only switches accessibility on for the desktop session.
    bool accessibilityHasSettings() const;

signals:
    void microphoneStatusChanged();
    void accessibilityGrantedChanged();

private:
    void setMicrophoneStatus(MicrophoneStatus status);
    void setAccessibilityGranted(bool granted);

    PrivacyAccess& m_system;
    MicrophoneStatus m_microphoneStatus = MicrophoneStatus::notDetermined;
    bool m_accessibilityGranted = false;
};

} // namespace murvel
