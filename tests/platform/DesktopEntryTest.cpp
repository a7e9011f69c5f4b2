#include "platform/qt/DesktopEntry.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

TEST(DesktopEntry, ReadsTheMainGroupOnlyWithItsEscapesUndone)
{
    const auto entry = DesktopEntry::parse("# Name=In a comment\r\n"
                                           "Name=Before any group\r\n"
                                           "[Desktop Entry]\r\n"
                                           "Type=Application\r\n"
                                           "NoDisplay=true\r\n"
                                           "Hidden=false\r\n"
                                           "  Name =  Text Editor  \r\n"
                                           "Name[zh_CN]=文本编辑器\r\n"
                                           "Comment=Tabs\\tand\\slines\\nkept; a \\\\ and a \\; stay\r\n"
                                           "Keywords=edit;\r\n"
                                           "Keywords=given twice;\r\n"
                                           "Broken line\r\n"
                                           "\r\n"
                                           "[Desktop Action new-window]\r\n"
                                           "Name=New Window\r\n"
                                           "Icon=other\r\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("Name"), "Text Editor");
    EXPECT_EQ(entry->value("Name[zh_CN]"), "文本编辑器");
    EXPECT_EQ(entry->value("Comment"), "Tabs\tand lines\nkept; a \\ and a \\; stay");
    EXPECT_EQ(entry->value("Keywords"), "edit;");
    EXPECT_TRUE(entry->value("Icon").isEmpty()) << "keys of an action's group are not the entry's";
    EXPECT_TRUE(entry->boolean("NoDisplay"));
    EXPECT_FALSE(entry->boolean("Hidden"));

    EXPECT_FALSE(DesktopEntry::parse("[Desktop Action x]\nName=Only an action\n"));
    EXPECT_FALSE(DesktopEntry::parse(""));
}

TEST(DesktopEntry, KeepsOnlyTheKeysAskedForWithTheirLocalisedVariants)
{
    const auto entry = DesktopEntry::parse("[Desktop Entry]\nName=Kate\nName[zh_CN]=Kate 文本编辑器\n"
                                           "GenericName=Editor\nExec=kate -b %U\n",
                                           {"Name", "Exec"});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->localizedValue("Name", "zh_CN"), "Kate 文本编辑器");
    EXPECT_EQ(entry->value("Exec"), "kate -b %U");
    EXPECT_TRUE(entry->value("GenericName").isEmpty());
}

struct LocaleCase {
    const char* locale;
    const char* keys; // the entry's lines
    const char* name;
};

TEST(DesktopEntry, LocalisedValuesFollowTheLocaleMatchingOrder)
{
    const LocaleCase cases[] = {
        {"zh_CN", "Name[zh_CN]=简体\nName[zh]=中文\nName[zh_TW]=繁體\n", "简体"},
        {"zh_CN", "Name[zh_TW]=繁體\nName[zh]=中文\n", "中文"},
        {"zh_CN", "Name[zh_TW]=繁體\nName[zh_HK]=繁體\n", "Default"},
        {"zh_CN.UTF-8", "Name[zh_CN]=简体\n", "简体"},
        {"en_US", "Name[en_GB]=Colour\nName[de]=Deutsch\n", "Default"},
        {"en_US", "Name[en]=English\n", "English"},
        {"sr_RS@latin", "Name[sr_RS@latin]=a\nName[sr_RS]=b\nName[sr@latin]=c\nName[sr]=d\n", "a"},
        {"sr_RS@latin", "Name[sr_RS]=b\nName[sr@latin]=c\nName[sr]=d\n", "b"},
        {"sr_RS@latin", "Name[sr@latin]=c\nName[sr]=d\n", "c"},
        {"sr_RS.UTF-8@latin", "Name[sr]=d\n", "d"},
        {"sr_RS", "Name[sr@latin]=c\n", "Default"},
        {"", "Name[zh_CN]=简体\n", "Default"},
    };
    for (const LocaleCase& c : cases) {
        const auto entry = DesktopEntry::parse(QByteArray("[Desktop Entry]\nName=Default\n") + c.keys);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->localizedValue("Name", c.locale).toStdString(), c.name) << c.locale << "\n" << c.keys;
    }
}

TEST(DesktopEntry, ExecArgumentsUndoTheQuotingOfTheKeyAndOfTheString)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"Exec=mousepad %U", {"mousepad", "%U"}},
        {"Exec=  /usr/lib/firefox-esr/firefox-esr   %u ", {"/usr/lib/firefox-esr/firefox-esr", "%u"}},
        // In the file a quoted backslash is written twice for the string, and once more for the quote.
        {R"(Exec="/opt/My App/run" --title "say \\"hi\\"" "a\\\\b" "")",
         {"/opt/My App/run", "--title", "say \"hi\"", "a\\b", ""}},
        {"Exec=", {}},
    };
    for (const auto& [line, arguments] : cases) {
        const auto entry = DesktopEntry::parse(QByteArray("[Desktop Entry]\n") + line);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->execArguments(), arguments) << line;
    }
}

} // namespace
} // namespace murvel::test
