#pragma once

#include <QColor>

// The overlay's colours: light text and symbols on a dark heads-up pill, whatever the desktop's theme.
namespace murvel::OverlayPalette {

inline QColor primary() { return QColor(255, 255, 255, 235); }
inline QColor secondary() { return QColor(235, 235, 245, 153); }
inline QColor tertiary() { return QColor(235, 235, 245, 110); }
inline QColor orange() { return QColor(255, 159, 10); }
inline QColor green() { return QColor(48, 209, 88); }
inline QColor separator() { return QColor(255, 255, 255, 36); }
inline QColor material() { return QColor(30, 30, 32, 222); }

} // namespace murvel::OverlayPalette
