#pragma once

#include <QObject>

namespace murvel {

// How the desktop draws windows and how much motion the user wants from them.
class DesktopEffects : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A compositing manager blends translucent windows with what lies below them; without one their
    // transparent parts show black, so a window's shape has to be cut out.
    virtual bool isCompositing() const = 0;
    // The user asked for animations to be kept to what is essential.
    virtual bool reducesMotion() const = 0;

signals:
    void reducesMotionChanged();
};

} // namespace murvel
