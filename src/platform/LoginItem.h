#pragma once

#include <QString>

namespace murvel {

// Whether the application opens by itself when the user signs in. The calls are quick and synchronous.
class LoginItem {
public:
    enum class Status {
        notRegistered,
        enabled,
        requiresApproval, // registered, but waiting for the user to allow it in the desktop's settings
        notFound,
    };

    // The argument a login launch carries, so the application can tell it from an ordinary one.
    static inline const QString launchArgument = QStringLiteral("--login-item");

    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    // Both throw MurvelError when the change could not be made.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
    // The desktop's page of applications started at sign-in, where one is known; otherwise nothing happens.
    virtual void openSettings() = 0;
    // The folder that holds the item, as the user would write it ("~/.config/autostart").
    virtual QString folder() const = 0;
};

} // namespace murvel
