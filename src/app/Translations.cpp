#include "app/Translations.h"

#include "platform/Settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace murvel {

QLocale interfaceLocale(const Settings& settings)
{
    const auto chosen = settings.stringListValue(QStringLiteral("AppleLanguages"));
    if (chosen && !chosen->isEmpty()) {
        if (chosen->first() == QLatin1String("zh-Hans"))
            return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
        if (chosen->first() == QLatin1String("en"))
            return QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return QLocale::system();
}

void installTranslations(const QLocale& locale)
{
    static QTranslator* own = nullptr;
    static QTranslator* qt = nullptr;
    for (QTranslator** translator : {&own, &qt}) {
        if (*translator) {
            QCoreApplication::removeTranslator(*translator);
            delete *translator;
            *translator = nullptr;
        }
    }
    if (locale.language() != QLocale::Chinese)
        return;
    own = new QTranslator;
    if (own->load(QStringLiteral(":/i18n/murvel_zh_CN.qm")))
        QCoreApplication::installTranslator(own);
    qt = new QTranslator;
    if (qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
}

} // namespace murvel
