#include "support/DesktopTools.h"

#include <QProcess>
#include <QRegularExpression>

namespace murvel::test {

QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString visibleMainWindow()
{
    return runTool("xdotool", {"search", "--onlyvisible", "--name", "^Murvel$"}).section('\n', 0, 0);
}

bool isMinimised(const QString& window)
{
    return runTool("xprop", {"-id", window, "_NET_WM_STATE"}).contains("_NET_WM_STATE_HIDDEN");
}

std::optional<QRect> screenGeometry(const QString& window)
{
    // "X=1257\nY=1\nWIDTH=22\nHEIGHT=30\n…"
    const QString shell = runTool("xdotool", {"getwindowgeometry", "--shell", window});
    const auto value = [&](const char* key) {
        const auto match = QRegularExpression(QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(key)),
                                              QRegularExpression::MultilineOption)
                               .match(shell);
        return match.hasMatch() ? std::optional(match.captured(1).toInt()) : std::nullopt;
    };
    const auto x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

} // namespace murvel::test
