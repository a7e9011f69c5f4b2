#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

namespace murvel {

// Shared looks of the main window's panes.

// Text that says less than the text around it: dates, footers, descriptions.
QColor secondaryTextColor(const QPalette& palette);

// `base` scaled by `factor`, whichever way its size is given.
QFont scaledFont(const QFont& base, qreal factor);

// One of our own symbols (resources/icons/<name>.svg, drawn in black) in `color`.
QIcon symbolIcon(const QString& name, const QColor& color);

} // namespace murvel
