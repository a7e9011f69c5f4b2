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

// The value of a desktop entry string with its escapes (\s, \n, \t, \r, \\) read back.
QString unescapedValue(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        const qsizetype escape = QStringLiteral("sntr").indexOf(next);
        text += escape < 0 ? next : QStringLiteral(" \n\t\r")[escape];
    }
    return text;
}

// The words of an Exec value as the desktop reads them: separated by spaces, kept together by double quotes
// in which a backslash takes the next character, with %% standing for %.
QStringList execArguments(const QString& execValue)
{
    const QString line = unescapedValue(execValue);
    QStringList arguments;
    QString word;
    bool inWord = false;
    bool quoted = false;
    const auto endWord = [&] {
        if (inWord)
            arguments << word.replace(QStringLiteral("%%"), QStringLiteral("%"));
        word.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < line.size()) {
            word += line[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && c == QLatin1Char(' ')) {
            endWord();
        } else {
            word += c;
            inWord = true;
        }
    }
    endWord();
    return arguments;
}

bool isStartableProgram(const QString& path)
{
    const QFileInfo file(path);
    return file.isAbsolute() && file.isFile() && file.isExecutable();
}

// The program the desktop's application menu starts for this application, when a launcher is installed in
// one of the XDG application folders (the user's own first).
std::optional<QString> launcherProgram()
{
    const QString launcher = QStandardPaths::locate(
        QStandardPaths::ApplicationsLocation, QLatin1String(build::bundleIdentifier) + QStringLiteral(".desktop"));
    if (launcher.isEmpty())
        return std::nullopt;
    const auto values = desktopEntryValues(launcher);
    const QStringList arguments = execArguments(values.value(QStringLiteral("Exec")));
    if (values.value(QStringLiteral("Hidden")) == QLatin1String("true") || arguments.isEmpty())
        return std::nullopt;
    const QString program = QStandardPaths::findExecutable(arguments.first());
    return program.isEmpty() ? std::nullopt : std::optional(program);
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
        launcherProgram().value_or(QCoreApplication::applicationFilePath()));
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
    // Any copy of Murvel may have written the entry: it starts Murvel while the program it names is there.
    const QStringList arguments = execArguments(values.value(QStringLiteral("Exec")));
    const bool startsMurvel = arguments.size() == 2 && arguments[1] == LoginItem::launchArgument &&
                              isStartableProgram(arguments[0]);
    return startsMurvel && !switchedOff ? Status::enabled : Status::notRegistered;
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
