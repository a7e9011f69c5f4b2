#include "app/Translations.h"
#include "fakes/MemorySettings.h"
#include "ui/LanguageRow.h"
#include "ui/LoginItemRow.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

TEST(LanguageRow, StartsFromTheStoredOverrideAndStoresEachChoice)
{
    MemorySettings settings;
    settings.setValue(AppLanguage::settingsKey, QStringList{"en-GB"});
    LanguageRow row(settings);
    EXPECT_EQ(row.selection(), AppLanguage::english);
    EXPECT_EQ(row.picker()->currentText(), QStringLiteral("English"));
    const Row::Content before = row.content();

    const struct {
        int index;
        AppLanguage language;
        std::optional<QStringList> stored;
    } choices[] = {
        {1, AppLanguage::chinese, QStringList{"zh-Hans"}},
        {0, AppLanguage::system, std::nullopt},
        {2, AppLanguage::english, QStringList{"en"}},
    };
    for (const auto& c : choices) {
        row.picker()->setCurrentIndex(c.index);
        emit row.picker()->activated(c.index);
        EXPECT_EQ(row.selection(), c.language);
        EXPECT_EQ(settings.stringListValue(AppLanguage::settingsKey), c.stored);
        // Nothing changes on screen before the next launch; the detail says so.
        EXPECT_EQ(row.content(), before);
    }
}

TEST(LanguageRow, LanguageNamesStayInTheirOwnLanguage)
{
    MemorySettings chinese;
    chinese.setValue(AppLanguage::settingsKey, QStringList{"zh-Hans"});
    installTranslations(interfaceLocale(chinese));
    LanguageRow row(chinese);
    const QStringList items{row.picker()->itemText(0), row.picker()->itemText(1), row.picker()->itemText(2)};
    EXPECT_EQ(items, (QStringList{QString::fromUtf8("跟随系统"), QString::fromUtf8("简体中文"), "English"}));
    EXPECT_EQ(row.content().title, QString::fromUtf8("语言"));
    EXPECT_EQ(LoginItemRow::failureText(), QString::fromUtf8("无法更改此设置。请打开“设置” › “通用” › “登录项”。"));
    installTranslations(QLocale(QLocale::English));
}

} // namespace
} // namespace murvel::test
