#include "support/DesktopTools.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <gtest/gtest.h>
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

void setAccessibilityBusEnabled(bool enabled)
{
    auto message = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
    message << QString("org.a11y.Status") << QString("IsEnabled") << QVariant::fromValue(QDBusVariant(enabled));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

} // namespace murvel::test
