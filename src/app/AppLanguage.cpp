#include "app/AppLanguage.h"

#include "platform/Settings.h"

#include <QStringList>

namespace murvel {

std::optional<AppLanguage> AppLanguage::fromRawValue(const QString& rawValue)
{
    for (AppLanguage language : {system, chinese, english}) {
        if (language.rawValue() == rawValue)
            return language;
    }
    return std::nullopt;
}

QString AppLanguage::rawValue() const
{
    switch (m_value) {
    case chinese:
        return QStringLiteral("zh-Hans");
    case english:
        return QStringLiteral("en");
    case system:
        break;
    }
    return QStringLiteral("system");
}

AppLanguage AppLanguage::current(const Settings& settings)
{
    const auto stored = settings.stringListValue(settingsKey);
    if (!stored || stored->isEmpty())
        return system;
    const QString& first = stored->first();
    if (first.startsWith(QLatin1String("zh")))
        return chinese;
    if (first.startsWith(QLatin1String("en")))
        return english;
    return system;
}

void AppLanguage::apply(AppLanguage language, Settings& settings)
{
    if (language == system)
        settings.remove(settingsKey);
    else
        settings.setValue(settingsKey, QStringList{language.rawValue()});
}

} // namespace murvel
