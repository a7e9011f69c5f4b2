#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace murvel {

// One of our symbols (drawn black in its SVG) in the given colour, `size` points square.
QPixmap tintedSymbol(const QString& path, int size, const QColor& color, qreal devicePixelRatio);

} // namespace murvel
