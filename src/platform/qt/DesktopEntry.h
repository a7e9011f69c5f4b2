#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace murvel {

// The main group ("[Desktop Entry]") of a freedesktop.org desktop entry file, with its string values
// unescaped. Localised keys ("Name[zh_CN]") are kept as written and chosen by locale on reading.
class DesktopEntry {
public:
    // Absent when the text has no main group. With `keys` given, only those keys and their localised
    // variants are kept.
    static std::optional<DesktopEntry> parse(const QByteArray& text, const QStringList& keys = {});
    static std::optional<DesktopEntry> read(const QString& path, const QStringList& keys = {});

    // Empty when the key is absent.
    QString value(const QString& key) const;
    // The value for `locale` ("zh_CN", "sr_RS.UTF-8@latin"), matched as desktop entries match locales:
    // lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang, then the key without a locale.
    QString localizedValue(const QString& key, const QString& locale) const;
    // Only the value "true" is true.
    bool boolean(const QString& key) const;
    // The arguments of the Exec key with its quoting undone; field codes such as %U are left in.
    QStringList execArguments() const;

private:
    QHash<QString, QString> m_values;
};

} // namespace murvel
