#pragma once

#include <QColor>
#include <QPalette>

namespace murvel {

// The colour of a row's symbol: orange needs attention, green is done, secondary is everything else.
enum class Tint { orange, green, secondary, primary };

// The tint's colour for a palette: the system colours of the light or the dark appearance.
QColor colorOf(Tint tint, const QPalette& palette);

} // namespace murvel
