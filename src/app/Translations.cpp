#include "app/Translations.h"

#include "app/AppLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace murvel {

namespace {

const QLocale simplifiedChinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);

} // namespace

QLocale interfaceLocale(const Settings& settings, const QLocale& system)
{
    switch (AppLanguage::current(settings)) {
    case AppLanguage::chinese:
        return simplifiedChinese;
    case AppLanguage::english:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    case AppLanguage::system:
        break;
    }
    if (system.language() == QLocale::Chinese)
        return simplifiedChinese;
    return QLocale(QLocale::English, system.territory());
}

void useInterfaceLocale(const QLocale& locale)
{
    QLocale::setDefault(locale);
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
