#pragma once

#include <QProcess>
#include <QString>

namespace murvel::test {

// A system tray on the test desktop: trayer, a GTK panel that takes XEmbed tray icons, along the top edge.
// Stopped when this goes away.
class TrayHost {
public:
    // `tint` is the panel's colour, as 0xRRGGBB. Returns once the panel shows (bounded).
    explicit TrayHost(const QString& tint = QStringLiteral("0xd6d6d6"));
    ~TrayHost();

    // The application's icon once a tray has taken it in, else an empty text.
    static QString embeddedIcon();

private:
    QProcess m_process;
};

} // namespace murvel::test
