#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

namespace murvel::test {

// The desktop's own command-line tools (xdotool, xprop), for tests that drive the application as a user would.

// Runs `program` to its end (bounded) and answers what it printed, trimmed.
QString runTool(const QString& program, const QStringList& arguments);
// The application's main window while it is mapped, else an empty text.
QString visibleMainWindow();
bool isMinimised(const QString& window);
// Where `window` is on the screen.
std::optional<QRect> screenGeometry(const QString& window);
// Switches the session's accessibility bus on or off, as the desktop's accessibility setting does.
void setAccessibilityBusEnabled(bool enabled);

} // namespace murvel::test
