#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace murvel::test {

// How one of the distribution's applications is started for dictation into it, with what it needs to show
// a focused text field at once and to speak AT-SPI on the test desktop.
struct AppLaunch {
    QString program;
    QStringList arguments;
    // Set in this process before the start, so that the started application inherits it.
    QList<std::pair<QByteArray, QByteArray>> environment;
    // Whether the application answers on the accessibility bus (terminals here do not).
    bool accessible = true;
    // The role of the object that has the cursor once the application is ready; empty for any that is not a
    // window. A browser puts the focus on its panel and its page before the page's script moves it to a field.
    QString fieldRole;

    // For `name` (mousepad, kwrite, xterm, xfce4-terminal, chromium, firefox, writer, calc, gnome-text-editor),
    // with its files in `dir`; browsers focus their password input when `password` is set. Absent when it is
    // not installed.
    static std::optional<AppLaunch> of(const QString& name, const QString& dir, bool password = false);
    static QStringList names();

    void applyEnvironment() const;
};

// What a terminal started by AppLaunch received, read from the file its shell writes to.
QByteArray terminalInput(const QString& dir);

// The title of the active window, where the browsers' test page shows what its fields hold:
// "words:<text area>|secret:<length of the password>".
QString activeWindowTitle();

} // namespace murvel::test
