#include "app/Translations.h"
#include "dictation/Dictation.h"
#include "fakes/MemorySettings.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

QString greeting()
{
    return QCoreApplication::translate("Test", "Hello, %1.").arg(QStringLiteral("Ada"));
}

TEST(Translations, ChosenLanguageDecidesTheTexts)
{
    MemorySettings settings;
    settings.setValue("AppleLanguages", QStringList{"zh-Hans"});
    useInterfaceLocale(interfaceLocale(settings));
    EXPECT_EQ(QCoreApplication::translate("Transcriber", "Please download the voice pack first."),
              QString::fromUtf8("请先下载语音包。"));
    EXPECT_EQ(greeting(), QString::fromUtf8("你好，Ada。"));

    settings.setValue("AppleLanguages", QStringList{"en"});
    useInterfaceLocale(interfaceLocale(settings));
    EXPECT_EQ(QCoreApplication::translate("Transcriber", "Please download the voice pack first."),
              QStringLiteral("Please download the voice pack first."));
    EXPECT_EQ(greeting(), QStringLiteral("Hello, Ada."));
}

TEST(Translations, TextsOfQObjectsInOurNamespaceAreTranslated)
{
    // tr() of a QObject looks texts up under its qualified class name.
    MemorySettings settings;
    settings.setValue("AppleLanguages", QStringList{"zh-Hans"});
    useInterfaceLocale(interfaceLocale(settings));
    EXPECT_EQ(Dictation::tr("Insert into %1").arg("Editor"), QString::fromUtf8("插入到 Editor"));
    useInterfaceLocale(QLocale(QLocale::English));
}

// The interface says 你; the launcher and the software centre's page speak to the user the same way.
TEST(Translations, ChineseAddressesTheUserAlikeEverywhere)
{
    for (const char* path : {"resources/i18n/murvel_zh_CN.ts", "resources/desktop/app.desktop.in",
                             "resources/desktop/app.metainfo.xml.in"}) {
        SCOPED_TRACE(path);
        QFile file(QStringLiteral(MURVEL_SOURCE_DIR "/") + QLatin1String(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(text.contains(QString::fromUtf8("您")));
        EXPECT_TRUE(text.contains(QString::fromUtf8("你")));
    }
}

TEST(Translations, TheLanguageIsTheOneTheSettingsShow)
{
    // Whatever the language setting reads as is what the application starts in.
    struct Case {
        QStringList stored;
        QLocale::Language language;
    };
    for (const Case& c : {Case{{"zh-Hans"}, QLocale::Chinese}, Case{{"zh-TW"}, QLocale::Chinese},
                          Case{{"en"}, QLocale::English}, Case{{"en-GB", "zh-Hans"}, QLocale::English}}) {
        MemorySettings settings;
        settings.setValue("AppleLanguages", c.stored);
        EXPECT_EQ(interfaceLocale(settings).language(), c.language) << c.stored.join(',').toStdString();
    }
    MemorySettings settings;
    settings.setValue("AppleLanguages", QStringList{"fr"});
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(interfaceLocale(settings, british), british);
}

TEST(Translations, WithoutAChoiceTheSystemLanguageHoldsWhereThereIsOne)
{
    // Dates and numbers are written in the language of the words around them, in the system's region.
    const struct {
        QLocale system;
        QLocale interface;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), QLocale(QLocale::English, QLocale::UnitedKingdom)},
        {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::Germany)},
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
         QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China)},
    };
    for (const auto& c : cases) {
        MemorySettings settings;
        EXPECT_EQ(interfaceLocale(settings, c.system), c.interface) << c.system.name().toStdString();
        settings.setValue("AppleLanguages", QString("zh-Hans")); // wrong type: not a list
        EXPECT_EQ(interfaceLocale(settings, c.system), c.interface) << c.system.name().toStdString();
    }
}

} // namespace
} // namespace murvel::test
