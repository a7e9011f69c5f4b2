#include "platform/x11/X11DesktopEffects.h"


#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace murvel {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal's Read wraps the value in one variant more than its signal does.
QVariant unwrapped(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}
} // namespace

X11DesktopEffects::X11DesktopEffects(QObject* parent) : DesktopEffects(parent), m_compositor("_NET_WM_CM_S")
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    readSetting(appearanceGroup, reducedMotionKey);
    readSetting(gnomeGroup, animationsKey);
}

bool X11DesktopEffects::isCompositing() const
{
    // Without an X server (Wayland, tests) the window system composites by itself.
    return !m_compositor.isConnected() || m_compositor.isPresent();
}

bool X11DesktopEffects::reducesMotion() const
{
    if (m_reducedMotion)
        return *m_reducedMotion;
    return m_animationsEnabled && !*m_animationsEnabled;
}

void X11DesktopEffects::readSetting(const QString& group, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << group << key;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            apply(group, key, reply.arguments().first());
    });
}

void X11DesktopEffects::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    apply(group, key, value.variant());
}

void X11DesktopEffects::apply(const QString& group, const QString& key, const QVariant& value)
{
    const bool before = reducesMotion();
    const QVariant plain = unwrapped(value);
    if (group == appearanceGroup && key == reducedMotionKey && plain.canConvert<uint>())
        m_reducedMotion = plain.toUInt() == 1;
    else if (group == gnomeGroup && key == animationsKey && plain.userType() == QMetaType::Bool)
        m_animationsEnabled = plain.toBool();
    if (reducesMotion() != before)
        emit reducesMotionChanged();
}

} // namespace murvel
