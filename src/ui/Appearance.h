#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QString>

class QLabel;
class QLayout;
class QProgressBar;
class QWidget;

namespace murvel {

// Shared looks of the main window's panes.

// Text that says less than the text around it: dates, footers, descriptions.
QColor secondaryTextColor(const QPalette& palette);

// Writes `widget`'s text in the secondary colour of `palette`.
void useSecondaryText(QWidget& widget, const QPalette& palette);

// `base` scaled by `factor`, whichever way its size is given.
QFont scaledFont(const QFont& base, qreal factor);

// One of our own symbols (resources/icons/<name>.svg, drawn in black) in `color`; "<n>.circle" is the number n
// in a circle.
QIcon symbolIcon(const QString& name, const QColor& color);

// A row's small progress indicator: a thin rounded track that reads as progress even when empty, or a
// moving bar while nothing is measured (range 0 to 0).
QProgressBar* makeSmallProgress(QWidget* parent);

// A pane's large bold title.
QLabel* makePaneTitle(const QString& text, QWidget* parent);

// Gives the layout of a pane's sections the margins and spacing every pane uses.
void setPaneSpacing(QLayout& layout);

// Puts `form` in a frameless scroll area filling `pane`.
void scrollInPane(QWidget* form, QWidget& pane);

// Lets the user select and copy every text inside `widget`.
void makeTextsSelectable(QWidget& widget);

} // namespace murvel
