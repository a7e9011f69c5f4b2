#include "platform/qt/XdgAutostartLoginItem.h"

#include "BuildConfig.h"
#include "common/MurvelError.h"
#include "common/PrivateFile.h"
#include "platform/qt/DesktopPrivacyAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace murvel {
namespace {

const QString desktopEntryGroup = QStringLiteral("[Desktop Entry]");

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// One argument of an Exec line, always quoted: inside the quotes ", `, $ and \ take a backslash.
QString quotedArgument(const QString& argument)
{
    QString quoted;
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The key-value pairs of the entry's main group, as written in the file.
QHash<QString, QString> desktopEntryValues(const QString& path)
{
    QFile file(path);
    QHash<QString, QString> values;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == desktopEntryGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0 && !line.startsWith(QLatin1Char('#')))
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString entryPath, QString program)
    : m_entryPath(std::move(entryPath)), m_program(std::move(program))
{
}

XdgAutostartLoginItem XdgAutostartLoginItem::forThisApplication()
{
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return XdgAutostartLoginItem(
        configHome + QStringLiteral("/autostart/") + QLatin1String(build::bundleIdentifier) + QStringLiteral(".desktop"),
        QCoreApplication::applicationFilePath());
}

std::optional<QString> XdgAutostartLoginItem::execValue(const QString& program)
{
    if (program.isEmpty() || !QFileInfo(program).isAbsolute() || hasControlCharacter(program))
        return std::nullopt;
    QString value = quotedArgument(program);
    // A desktop entry's string values escape their backslashes once more, and Exec reserves % for field codes.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("%%"));
    return value + QLatin1Char(' ') + LoginItem::launchArgument;
}

QString XdgAutostartLoginItem::entryText(const QString& execValue)
{
    return desktopEntryGroup + QStringLiteral("\nType=Application\nName=Murvel\nIcon=") +
           QLatin1String(build::bundleIdentifier) + QStringLiteral("\nExec=") + execValue +
           QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
}

LoginItem::Status XdgAutostartLoginItem::status() const
{
    const auto exec = execValue(m_program);
    if (!exec)
        return Status::notFound;
    const auto values = desktopEntryValues(m_entryPath);
    const bool switchedOff = values.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
                             values.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false");
    return values.value(QStringLiteral("Exec")) == *exec && !switchedOff ? Status::enabled : Status::notRegistered;
}

void XdgAutostartLoginItem::registerItem()
{
    const auto exec = execValue(m_program);
    if (!exec)
        throw MurvelError::message(tr("The program path cannot be started from a desktop entry"));
    // Private like every file of ours; the desktop reads it as the same user.
    QString error;
    if (!PrivateFile::write(m_entryPath, entryText(*exec).toUtf8(), error))
        throw MurvelError::message(tr("Cannot write the autostart entry: %1").arg(error));
}

void XdgAutostartLoginItem::unregisterItem()
{
    QFile file(m_entryPath);
    if (file.exists() && !file.remove())
        throw MurvelError::message(tr("Cannot remove the autostart entry: %1").arg(file.errorString()));
}

QString XdgAutostartLoginItem::folder() const
{
    const QString path = QFileInfo(m_entryPath).absolutePath();
    const QString home = QDir::homePath();
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

void XdgAutostartLoginItem::openSettings()
{
    DesktopPrivacyAccess::openSettingsPage(QStringLiteral("LoginItems"));
}

} // namespace murvel
