#pragma once

#include "platform/DesktopEffects.h"
#include "platform/x11/X11ManagerWatch.h"

#include <QDBusVariant>
#include <QVariant>
#include <optional>

namespace murvel {

// Compositing followed from the owner of the _NET_WM_CM_S<screen> selection; reduced motion from the desktop
// portal's settings ("reduced-motion" of the freedesktop appearance, else GNOME's "enable-animations"),
// followed while the application runs. Until the portal answers, or without one, motion is not reduced.
class X11DesktopEffects final : public DesktopEffects {
    Q_OBJECT
public:
    explicit X11DesktopEffects(QObject* parent = nullptr);

    bool isCompositing() const override;
    bool reducesMotion() const override;

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void readSetting(const QString& group, const QString& key);
    void apply(const QString& group, const QString& key, const QVariant& value);

    X11ManagerWatch m_compositor;
    std::optional<bool> m_reducedMotion;     // freedesktop appearance
    std::optional<bool> m_animationsEnabled; // GNOME interface
};

} // namespace murvel
