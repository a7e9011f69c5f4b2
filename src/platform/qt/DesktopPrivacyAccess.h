#pragma once

#include "platform/PrivacyAccess.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace murvel {

class KeySender;

// The grants on a Linux desktop. No per-application microphone permission exists, so the microphone
// reads as authorised. Accessibility means the AT-SPI bus is enabled (org.a11y.Status IsEnabled, which
// makes applications publish their accessibility trees); sending keys needs XTEST on the X display.
// The settings pages are those of GNOME and KDE; other desktops have none we know of.
class DesktopPrivacyAccess final : public PrivacyAccess {
public:
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };
    // Finds a program on the search path; empty when there is none.
    using ProgramFinder = std::function<QString(const QString& name)>;

    explicit DesktopPrivacyAccess(const KeySender& keys);

    MicrophoneStatus microphoneStatus() const override { return MicrophoneStatus::authorized; }
    QCoro::Task<> requestMicrophoneAccess() override;
    bool isAccessibilityTrusted() const override;
    // Turns the AT-SPI bus on, as the desktop's accessibility switch does, and reads it back.
    bool requestAccessibilityTrust() override;
    bool canPostEvents() const override;
    void openPrivacySettings(const QString& pane) override;
    bool hasPrivacySettings(const QString& pane) const override;

    // Opens the page for `pane` ("Microphone", "Accessibility" or "LoginItems") where the desktop has one.
    static void openSettingsPage(const QString& pane);
    // The settings program and page for `pane` on this desktop, or none.
    static std::optional<Command> settingsCommand(const QString& pane);
    // The settings program and page for `pane` on the desktops named in `currentDesktops` (the
    // colon-separated XDG_CURRENT_DESKTOP), or none.
    static std::optional<Command> settingsCommand(const QString& pane, const QString& currentDesktops,
                                                  const ProgramFinder& findProgram);

private:
    const KeySender& m_keys;
};

} // namespace murvel
