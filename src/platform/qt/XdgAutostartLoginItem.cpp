#include "platform/qt/XdgAutostartLoginItem.h"

#include "BuildConfig.h"
#include "common/MurvelError.h"
#include "common/PrivateFile.h"
#include "platform/qt/DesktopApplications.h"
#include "platform/qt/DesktopEntry.h"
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

// The words of an entry's Exec value as the desktop runs them. It may hold no field code other than %%,
// a literal %.
QStringList execArguments(const DesktopEntry& entry)
{
    QStringList arguments = entry.execArguments();
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

bool isStartableProgram(const QString& path)
{
    const QFileInfo file(path);
    return file.isAbsolute() && file.isFile() && file.isExecutable();
}

// This application's launcher in the first of the XDG application folders that holds one; empty when none does.
QString installedLauncher()
{
    const QString fileName = QLatin1String(build::bundleIdentifier) + QStringLiteral(".desktop");
    for (const QString& folder : DesktopApplications::standardFolders())
        if (const QFileInfo launcher(QDir(folder).filePath(fileName)); launcher.isFile())
            return launcher.filePath();
    return {};
}

// The program the desktop's application menu starts for this application, when a launcher is installed in
// one of the XDG application folders (the user's own first).
std::optional<QString> launcherProgram()
{
    const QString launcher = installedLauncher();
    if (launcher.isEmpty())
        return std::nullopt;
    const auto entry = DesktopEntry::read(launcher);
    if (!entry || entry->boolean(QStringLiteral("Hidden")))
        return std::nullopt;
    const QStringList arguments = execArguments(*entry);
    if (arguments.isEmpty())
        return std::nullopt;
    const QString program = QStandardPaths::findExecutable(arguments.first());
    return program.isEmpty() ? std::nullopt : std::optional(program);
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString entryPath, QString program)
    : XdgAutostartLoginItem(std::move(entryPath), [program = std::move(program)] { return program; })
{
}

XdgAutostartLoginItem::XdgAutostartLoginItem(QString entryPath, ProgramLookup program)
    : m_entryPath(std::move(entryPath)), m_program(std::move(program))
{
}

XdgAutostartLoginItem XdgAutostartLoginItem::forThisApplication()
{
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return XdgAutostartLoginItem(
        configHome + QStringLiteral("/autostart/") + QLatin1String(build::bundleIdentifier) + QStringLiteral(".desktop"),
        [] { return launcherProgram().value_or(QCoreApplication::applicationFilePath()); });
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
    const auto exec = execValue(m_program());
    if (!exec)
        return Status::notFound;
    const auto entry = DesktopEntry::read(m_entryPath);
    if (!entry)
        return Status::notRegistered;
    const bool switchedOff = entry->boolean(QStringLiteral("Hidden")) ||
                             entry->value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false");
    // Any copy of Murvel may have written the entry: it starts Murvel while the program it names is there.
    const QStringList arguments = execArguments(*entry);
    const bool startsMurvel = arguments.size() == 2 && arguments[1] == LoginItem::launchArgument &&
                              isStartableProgram(arguments[0]);
    return startsMurvel && !switchedOff ? Status::enabled : Status::notRegistered;
}

void XdgAutostartLoginItem::registerItem()
{
    const auto exec = execValue(m_program());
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
