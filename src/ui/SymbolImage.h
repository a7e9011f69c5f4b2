#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace murvel {

// Draws one of our symbols, named like the system symbols they stand for ("mic", "checkmark.circle.fill",
// "3.circle" for a numbered circle), in one colour. The icons in resources/icons are drawn black.
QPixmap symbolPixmap(const QString& systemImage, const QColor& color, int size, qreal devicePixelRatio);

} // namespace murvel
