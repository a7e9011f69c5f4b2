#include "fakes/MemorySettings.h"
#include "ui/LanguageRow.h"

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

} // namespace
} // namespace murvel::test
