#include "ui/Tint.h"

#include "ui/Appearance.h"

namespace murvel {

QColor colorOf(Tint tint, const QPalette& palette)
{
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    switch (tint) {
    case Tint::orange:
        return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case Tint::green:
        return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
    case Tint::primary:
        return palette.color(QPalette::WindowText);
    case Tint::secondary:
        break;
    }
    return secondaryTextColor(palette);
}

} // namespace murvel
