#include "platform/qt/DesktopEntry.h"

#include <QByteArrayList>
#include <QFile>
#include <algorithm>

namespace murvel {

namespace {

// The escapes of string values: \s, \n, \t, \r and \\. Any other backslash stays as written.
QString unescaped(QByteArrayView raw)
{
    const QString text = QString::fromUtf8(raw);
    if (!text.contains(QLatin1Char('\\')))
        return text;
    QString value;
    value.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            value += c;
            continue;
        }
        switch (text[i + 1].unicode()) {
        case 's': value += QLatin1Char(' '); break;
        case 'n': value += QLatin1Char('\n'); break;
        case 't': value += QLatin1Char('\t'); break;
        case 'r': value += QLatin1Char('\r'); break;
        case '\\': value += QLatin1Char('\\'); break;
        default: value += c; continue;
        }
        ++i;
    }
    return value;
}

// "Name[zh_CN]" → "Name".
QByteArrayView baseKey(QByteArrayView key)
{
    const qsizetype bracket = key.indexOf('[');
    return bracket < 0 ? key : key.first(bracket);
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& text, const QStringList& keys)
{
    QByteArrayList wanted;
    for (const QString& key : keys)
        wanted << key.toUtf8();
    std::optional<DesktopEntry> entry;
    bool inMainGroup = false;
    for (qsizetype start = 0, end = 0; start < text.size(); start = end + 1) {
        end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = QByteArrayView(text).sliced(start, end - start).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            if (inMainGroup)
                break; // actions and other groups follow the main one and name other things
            inMainGroup = line == "[Desktop Entry]";
            if (inMainGroup)
                entry.emplace();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals <= 0)
            continue;
        const QByteArrayView key = line.first(equals).trimmed();
        const QByteArrayView base = baseKey(key);
        const auto isBase = [&](const QByteArray& wantedKey) { return wantedKey == base; };
        if (!wanted.isEmpty() && std::none_of(wanted.cbegin(), wanted.cend(), isBase))
            continue;
        // A key given twice keeps its first value.
        const QString name = QString::fromUtf8(key);
        if (!entry->m_values.contains(name))
            entry->m_values.insert(name, unescaped(line.sliced(equals + 1).trimmed()));
    }
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path, const QStringList& keys)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll(), keys);
}

QString DesktopEntry::value(const QString& key) const
{
    return m_values.value(key);
}

QString DesktopEntry::localizedValue(const QString& key, const QString& locale) const
{
    // lang_COUNTRY.ENCODING@MODIFIER; the encoding plays no part in matching.
    QString name = locale;
    QString modifier;
    if (const qsizetype at = name.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = name.mid(at + 1);
        name.truncate(at);
    }
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    const bool hasCountry = name.contains(QLatin1Char('_'));

    QStringList candidates;
    if (hasCountry && !modifier.isEmpty())
        candidates << name + QLatin1Char('@') + modifier;
    if (hasCountry)
        candidates << name;
    if (!modifier.isEmpty())
        candidates << language + QLatin1Char('@') + modifier;
    if (!language.isEmpty())
        candidates << language;
    for (const QString& candidate : candidates) {
        const auto found = m_values.constFind(key + QLatin1Char('[') + candidate + QLatin1Char(']'));
        if (found != m_values.cend())
            return *found;
    }
    return value(key);
}

bool DesktopEntry::boolean(const QString& key) const
{
    return value(key) == QLatin1String("true");
}

QStringList DesktopEntry::execArguments() const
{
    // Arguments are separated by spaces; inside double quotes a backslash takes the next character as it is.
    const QString exec = value(QStringLiteral("Exec"));
    QStringList arguments;
    QString argument;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size())
                argument += exec[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                argument += c;
        } else if (c == QLatin1Char(' ')) {
            if (inArgument)
                arguments << std::exchange(argument, QString());
            inArgument = false;
        } else {
            inArgument = true;
            if (c == QLatin1Char('"'))
                quoted = true;
            else
                argument += c;
        }
    }
    if (inArgument)
        arguments << argument;
    return arguments;
}

} // namespace murvel
