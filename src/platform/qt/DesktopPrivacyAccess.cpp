#include "platform/qt/DesktopPrivacyAccess.h"

#include "platform/KeySender.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

namespace murvel {

namespace {

// A refresh runs on the GUI thread whenever the application comes to the front: the bus must answer quickly.
constexpr int kBusTimeoutMs = 500;

QDBusMessage accessibilityBusProperty(const QString& method)
{
    auto message = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                  QStringLiteral("org.freedesktop.DBus.Properties"), method);
    message << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    return message;
}

std::optional<QDBusMessage> callSessionBus(const QDBusMessage& message)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage reply = bus.call(message, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply;
}

struct DesktopSettings {
    QLatin1String desktop;
    std::vector<QLatin1String> programs; // in order of preference
    QLatin1String microphonePage;
    QLatin1String accessibilityPage;
    QLatin1String loginItemsPage; // empty: the desktop has none
};

const DesktopSettings* knownDesktop(const QString& name)
{
    static const std::vector<DesktopSettings> desktops{
        {QLatin1String("GNOME"), {QLatin1String("gnome-control-center")}, QLatin1String("sound"),
         QLatin1String("universal-access"), QLatin1String()},
        {QLatin1String("KDE"), {QLatin1String("systemsettings"), QLatin1String("systemsettings5")},
         QLatin1String("kcm_pulseaudio"), QLatin1String("kcm_access"), QLatin1String("kcm_autostart")},
    };
    for (const DesktopSettings& desktop : desktops) {
        if (name == desktop.desktop)
            return &desktop;
    }
    return nullptr;
}

std::optional<QLatin1String> pageOf(const DesktopSettings& desktop, const QString& pane)
{
    if (pane == QLatin1String("Microphone"))
        return desktop.microphonePage;
    if (pane == QLatin1String("Accessibility"))
        return desktop.accessibilityPage;
    if (pane == QLatin1String("LoginItems") && !desktop.loginItemsPage.isEmpty())
        return desktop.loginItemsPage;
    return std::nullopt;
}

} // namespace

DesktopPrivacyAccess::DesktopPrivacyAccess(const KeySender& keys) : m_keys(keys) {}

QCoro::Task<> DesktopPrivacyAccess::requestMicrophoneAccess()
{
    co_return;
}

bool DesktopPrivacyAccess::isAccessibilityTrusted() const
{
    const auto reply = callSessionBus(accessibilityBusProperty(QStringLiteral("Get")));
    if (!reply || reply->arguments().isEmpty())
        return false;
    const QVariant value = qvariant_cast<QDBusVariant>(reply->arguments().constFirst()).variant();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool DesktopPrivacyAccess::requestAccessibilityTrust()
{
    if (isAccessibilityTrusted())
        return true;
    QDBusMessage enable = accessibilityBusProperty(QStringLiteral("Set"));
    enable << QVariant::fromValue(QDBusVariant(true));
    callSessionBus(enable);
    return isAccessibilityTrusted();
}

bool DesktopPrivacyAccess::canPostEvents() const
{
    return m_keys.canPostEvents();
}

void DesktopPrivacyAccess::openPrivacySettings(const QString& pane)
{
    openSettingsPage(pane);
}

bool DesktopPrivacyAccess::hasPrivacySettings(const QString& pane) const
{
    return settingsCommand(pane).has_value();
}

void DesktopPrivacyAccess::openSettingsPage(const QString& pane)
{
    if (const auto command = settingsCommand(pane))
        QProcess::startDetached(command->program, command->arguments);
}

std::optional<DesktopPrivacyAccess::Command> DesktopPrivacyAccess::settingsCommand(const QString& pane)
{
    return settingsCommand(pane, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                           [](const QString& name) { return QStandardPaths::findExecutable(name); });
}

std::optional<DesktopPrivacyAccess::Command> DesktopPrivacyAccess::settingsCommand(const QString& pane,
                                                                                 const QString& currentDesktops,
                                                                                 const ProgramFinder& findProgram)
{
    for (const QString& name : currentDesktops.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const DesktopSettings* desktop = knownDesktop(name);
        if (!desktop)
            continue;
        const auto page = pageOf(*desktop, pane);
        if (!page)
            return std::nullopt;
        for (QLatin1String program : desktop->programs) {
            const QString path = findProgram(program);
            if (!path.isEmpty())
                return Command{path, {*page}};
        }
    }
    return std::nullopt;
}

} // namespace murvel
