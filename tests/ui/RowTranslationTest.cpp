#include "app/Translations.h"
#include "fakes/MemorySettings.h"
#include "ui/AccessibilityRow.h"
#include "ui/AllowedLabel.h"
#include "ui/DownloadProgressText.h"
#include "ui/LanguageRow.h"
#include "ui/LoginItemRow.h"
#include "ui/MicrophoneRow.h"
#include "ui/ShortcutRow.h"
#include "ui/VoicePackRow.h"
#include "ui/VoicePackSizeRow.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

class RowTranslationTest : public ::testing::Test {
protected:
    RowTranslationTest() { useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China)); }
    ~RowTranslationTest() override { useInterfaceLocale(QLocale(QLocale::English)); }
};

TEST_F(RowTranslationTest, EveryRowFindsItsTexts)
{
    AllowedLabel allowed;
    VoicePackRow::Facts removing;
    removing.phase = VoicePack::Phase::removing;
    const struct {
        const char* owner;
        QString text;
        const char* chinese;
    } cases[] = {
        {"AllowedLabel", allowed.accessibleName(), "已允许"},
        {"MicrophoneRow", MicrophoneRow::grantFor(MicrophoneStatus::denied, false).action, "打开设置"},
        {"AccessibilityRow", AccessibilityRow::grantFor(true, true, true).title, "允许辅助功能访问"},
        {"AccessibilityRow without a settings page", AccessibilityRow::grantFor(false, true, false).action, "开启"},
        {"LoginItemRow", LoginItemRow::failureText(QStringLiteral("~/.config/autostart")),
         "无法更改此设置。请检查文件夹 ~/.config/autostart 是否可写，或在桌面环境的“启动应用程序”中添加 Murvel。"},
        {"ShortcutRow", ShortcutRow::contentFor(std::nullopt, std::nullopt).title, "快捷键"},
        {"VoicePackRow", VoicePackRow::detail(removing, false), "正在删除语音包…"},
        {"VoicePackSizeRow", VoicePackSizeRow::detail({}), "选择一个进行下载。之后可以在设置中更改。"},
        {"DownloadProgressText", DownloadProgressText::duration(120s), "2 分钟"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.chinese)) << c.owner;
}

TEST_F(RowTranslationTest, LanguageNamesStayInTheirOwnLanguage)
{
    MemorySettings settings;
    LanguageRow row(settings);
    const QStringList items{row.picker()->itemText(0), row.picker()->itemText(1), row.picker()->itemText(2)};
    EXPECT_EQ(items, (QStringList{QString::fromUtf8("跟随系统"), QString::fromUtf8("简体中文"), "English"}));
    EXPECT_EQ(row.content().title, QString::fromUtf8("语言"));
}

} // namespace
} // namespace murvel::test
