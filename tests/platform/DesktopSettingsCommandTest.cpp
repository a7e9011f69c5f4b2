#include "platform/qt/DesktopPrivacyAccess.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Command = DesktopPrivacyAccess::Command;

TEST(DesktopSettingsCommand, OpensTheKnownDesktopsOwnSettingsPage)
{
    struct Case {
        QString pane;
        QString desktops;
        QStringList installed;
        std::optional<Command> expected;
    };
    const QStringList both{"gnome-control-center", "systemsettings"};
    const std::vector<Case> cases{
        {"Microphone", "GNOME", both, Command{"/usr/bin/gnome-control-center", {"sound"}}},
        {"Accessibility", "ubuntu:GNOME", both, Command{"/usr/bin/gnome-control-center", {"universal-access"}}},
        {"Microphone", "KDE", both, Command{"/usr/bin/systemsettings", {"kcm_pulseaudio"}}},
        {"Accessibility", "KDE", {"systemsettings5"}, Command{"/usr/bin/systemsettings5", {"kcm_access"}}},
        {"LoginItems", "KDE", both, Command{"/usr/bin/systemsettings", {"kcm_autostart"}}},
        {"LoginItems", "GNOME", both, std::nullopt},
        // The desktop's own program, not whichever is installed.
        {"Accessibility", "KDE", {"gnome-control-center"}, std::nullopt},
        {"Accessibility", "XFCE", both, std::nullopt},
        {"Accessibility", "", both, std::nullopt},
        {"Accessibility", "gnome", both, std::nullopt},
        // A pane that is not one of ours opens nothing, never a page named by the caller.
        {"Camera", "GNOME", both, std::nullopt},
        {"sound; rm -rf ~", "GNOME", both, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto findProgram = [&](const QString& name) {
            return c.installed.contains(name) ? "/usr/bin/" + name : QString();
        };
        EXPECT_EQ(DesktopPrivacyAccess::settingsCommand(c.pane, c.desktops, findProgram), c.expected)
            << c.pane.toStdString() << " on " << c.desktops.toStdString();
    }
}

} // namespace
} // namespace murvel::test
