#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace murvel {

// Whether this application may record from the microphone. The numbers are the stored form other
// parts of the system compare against.
enum class MicrophoneStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

// The desktop's grants that dictation needs: the microphone, reading other applications' focus, and
// sending them key events; and the desktop's own settings where the user changes them.
class PrivacyAccess {
public:
    virtual ~PrivacyAccess() = default;

    virtual MicrophoneStatus microphoneStatus() const = 0;
    // Asks the user for the microphone and finishes once they have answered.
    virtual QCoro::Task<> requestMicrophoneAccess() = 0;

    // Whether other applications' accessibility information is available to this process; asks nothing.
    virtual bool isAccessibilityTrusted() const = 0;
    // The same, but turns the grant on or asks for it where the desktop allows that.
    virtual bool requestAccessibilityTrust() = 0;
    // Whether this process may send key events to other applications.
    virtual bool canPostEvents() const = 0;

    // Opens the settings page for `pane` ("Microphone" or "Accessibility") where the desktop has one;
    // otherwise nothing happens.
    virtual void openPrivacySettings(const QString& pane) = 0;
    // Whether the desktop has a settings page for `pane` that openPrivacySettings can open.
    virtual bool hasPrivacySettings(const QString& pane) const = 0;
};

} // namespace murvel
