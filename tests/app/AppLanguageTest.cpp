#include "app/AppLanguage.h"
#include "fakes/MemorySettings.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

TEST(AppLanguage, RawValuesAreExact)
{
    for (AppLanguage language : {AppLanguage::system, AppLanguage::chinese, AppLanguage::english})
        EXPECT_EQ(AppLanguage::fromRawValue(language.rawValue()), language);
    EXPECT_EQ(AppLanguage(AppLanguage::chinese).rawValue(), "zh-Hans");
    EXPECT_EQ(AppLanguage(AppLanguage::english).rawValue(), "en");
    EXPECT_EQ(AppLanguage(AppLanguage::system).rawValue(), "system");
    for (const char* other : {"", "zh", "EN", "zh-Hant", "System"})
        EXPECT_FALSE(AppLanguage::fromRawValue(other)) << other;
}

TEST(AppLanguage, CurrentReadsTheFirstStoredLanguage)
{
    struct Case {
        QVariant stored; // invalid: absent
        AppLanguage expected;
    };
    const std::vector<Case> cases{
        {QVariant(), AppLanguage::system},
        {QStringList{}, AppLanguage::system},
        {QStringList{"zh-Hans"}, AppLanguage::chinese},
        {QStringList{"zh-Hant-TW"}, AppLanguage::chinese},
        {QStringList{"zh"}, AppLanguage::chinese},
        {QStringList{"en"}, AppLanguage::english},
        {QStringList{"en-GB", "zh-Hans"}, AppLanguage::english},
        {QStringList{"fr", "zh-Hans"}, AppLanguage::system},
        {QStringList{"ZH-Hans"}, AppLanguage::system},
        {QString("zh-Hans"), AppLanguage::system}, // not a list
        {QByteArray("en"), AppLanguage::system},
    };
    for (const Case& c : cases) {
        MemorySettings settings;
        if (c.stored.isValid())
            settings.setValue(AppLanguage::settingsKey, c.stored);
        EXPECT_EQ(AppLanguage::current(settings), c.expected) << c.stored.toString().toStdString();
    }
}

TEST(AppLanguage, ApplyStoresAOneElementListOrRemovesTheKey)
{
    MemorySettings settings;
    AppLanguage::apply(AppLanguage::chinese, settings);
    EXPECT_EQ(settings.stringListValue(AppLanguage::settingsKey), QStringList{"zh-Hans"});
    AppLanguage::apply(AppLanguage::english, settings);
    EXPECT_EQ(settings.stringListValue(AppLanguage::settingsKey), QStringList{"en"});
    EXPECT_EQ(AppLanguage::current(settings), AppLanguage::english);

    AppLanguage::apply(AppLanguage::system, settings);
    EXPECT_FALSE(settings.contains(AppLanguage::settingsKey)) << "removed, not an empty list";
    EXPECT_EQ(AppLanguage::current(settings), AppLanguage::system);
}

} // namespace
} // namespace murvel::test
