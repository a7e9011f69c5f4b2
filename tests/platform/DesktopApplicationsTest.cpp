#include "platform/qt/DesktopApplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using namespace std::chrono_literals;
using Running = DesktopApplications::Running;

void writeEntry(const QString& path, const QByteArray& text)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

std::filesystem::path localPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

struct MatchCase {
    const char* why;
    Running application;
    const char* locale;
    const char* name; // empty: no entry names the application
};

class DesktopApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
    }

    QString user(const QString& file) const { return root.filePath("user/" + file); }
    QString system(const QString& file) const { return root.filePath("system/" + file); }
    QStringList folders() const { return {root.filePath("user"), root.filePath("system")}; }

    QTemporaryDir root;
};

TEST_F(DesktopApplicationsTest, FindsTheEntryByWindowClassThenByProgramAndNamesItInTheLocale)
{
    writeEntry(system("term.desktop"), "[Desktop Entry]\nType=Application\nName=Term\nExec=xterm\nStartupWMClass=XTerm\n");
    writeEntry(system("uterm.desktop"),
               "[Desktop Entry]\nType=Application\nName=Unicode Term\nExec=uxterm\nStartupWMClass=UXTerm\n");
    writeEntry(system("org.example.Editor.desktop"),
               "[Desktop Entry]\nType=Application\nName=Editor\nName[zh]=编辑器\nName[zh_TW]=編輯器\n"
               "Exec=/usr/bin/example-editor %F\n"
               "[Desktop Action new]\nName=New Editor Window\nExec=example-editor --new-window\n");
    writeEntry(system("editor-settings.desktop"),
               "[Desktop Entry]\nType=Application\nName=Editor Settings\nExec=example-editor --preferences\n");
    writeEntry(system("helper.desktop"), "[Desktop Entry]\nType=Application\nName=Player Helper\nExec=player\nNoDisplay=true\n");
    writeEntry(system("org.example.Player.desktop"), "[Desktop Entry]\nType=Application\nName=Player\nExec=player %U\n");
    writeEntry(system("viewer.desktop"), "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\nNoDisplay=true\n");
    writeEntry(system("gone.desktop"), "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\n");
    writeEntry(system("removed.desktop"), "[Desktop Entry]\nType=Application\nName=Removed\nExec=removed\n");
    writeEntry(user("removed.desktop"), "[Desktop Entry]\nType=Application\nName=Removed\nExec=removed\nHidden=true\n");
    writeEntry(system("mine.desktop"), "[Desktop Entry]\nType=Application\nName=System Copy\nExec=mine\n");
    writeEntry(user("mine.desktop"), "[Desktop Entry]\nType=Application\nName=User Copy\nExec=mine\n");
    writeEntry(system("site.desktop"), "[Desktop Entry]\nType=Link\nName=Web Site\nURL=https://example.org\n");
    writeEntry(system("tools/calc.desktop"), "[Desktop Entry]\nType=Application\nName=Calculator\nExec=\"/opt/my tools/calc\"\n");
    writeEntry(system("nameless.desktop"), "[Desktop Entry]\nType=Application\nExec=nameless\n");
    DesktopApplications applications(folders());

    const MatchCase cases[] = {
        {"StartupWMClass", {"xterm", "XTerm", "xterm"}, "en_US", "Term"},
        {"StartupWMClass of the class before one of the instance in another case", {"xterm", "UXTerm", "xterm"}, "en_US", "Unicode Term"},
        {"the entry's file named as the window class", {"editor", "org.example.editor", "python3"}, "en_US", "Editor"},
        {"the program, started without options", {"example-editor", "Example-editor", "example-editor"}, "en_US", "Editor"},
        {"a language's name for every country", {"example-editor", "Example-editor", "example-editor"}, "zh_CN", "编辑器"},
        {"the country's own name", {"example-editor", "Example-editor", "example-editor"}, "zh_TW", "編輯器"},
        {"no name in the language", {"example-editor", "Example-editor", "example-editor"}, "de_DE", "Editor"},
        {"the menus' entry before one they do not show", {"player-window", "Player-window", "player"}, "en_US", "Player"},
        {"an entry the menus do not show still names the program", {"viewer", "Viewer-window", "viewer"}, "en_US", "Viewer"},
        {"a hidden entry is deleted", {"gone", "Gone", "gone"}, "en_US", ""},
        {"a hidden entry of the user's deletes the system's", {"removed", "Removed", "removed"}, "en_US", ""},
        {"the user's entry before the system's", {"mine", "Mine", "mine"}, "en_US", "User Copy"},
        {"only applications", {"site", "Site", "site"}, "en_US", ""},
        {"entries in sub-folders, quoted programs", {"calc", "Calc-window", "calc"}, "en_US", "Calculator"},
        {"an entry without a name", {"nameless", "Nameless", "nameless"}, "en_US", ""},
        {"nothing matches", {"unknown", "Unknown", "unknown"}, "en_US", ""},
        {"nothing known of the application", {"", "", ""}, "en_US", ""},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(applications.nameOf(c.application, c.locale).toStdString(), c.name) << c.why;
}

TEST_F(DesktopApplicationsTest, ReadsTheFoldersAgainOnlyWhenOneOfThemChanged)
{
    // Folders whose last change lies in the past, as on a desktop between installations.
    const auto past = std::filesystem::file_time_type::clock::now() - 1h;
    const auto settle = [&](const QString& folder) { std::filesystem::last_write_time(localPath(folder), past); };
    writeEntry(system("tools/editor.desktop"), "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
    settle(system("tools"));
    settle(root.filePath("system"));
    DesktopApplications applications(folders());
    const Running editor{"editor", "Editor", "editor"};
    const Running viewer{"viewer", "Viewer", "viewer"};
    ASSERT_EQ(applications.nameOf(editor, "en_US").toStdString(), "Editor");

    writeEntry(system("tools/editor.desktop"), "[Desktop Entry]\nType=Application\nName=Edited\nExec=editor\n");
    EXPECT_EQ(applications.nameOf(editor, "en_US").toStdString(), "Editor") << "a dictation does not read every entry again";

    writeEntry(system("tools/viewer.desktop"), "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n");
    EXPECT_EQ(applications.nameOf(viewer, "en_US").toStdString(), "Viewer") << "a new entry in a sub-folder";
    EXPECT_EQ(applications.nameOf(editor, "en_US").toStdString(), "Edited");

    // The user's folder did not exist when the entries were first read.
    writeEntry(user("viewer.desktop"), "[Desktop Entry]\nType=Application\nName=My Viewer\nExec=viewer\n");
    EXPECT_EQ(applications.nameOf(viewer, "en_US").toStdString(), "My Viewer");
}

TEST(DesktopApplicationFolders, AreTheUsersThenTheSystemsDataFolders)
{
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", "/home/someone/data");
    qputenv("XDG_DATA_DIRS", "/opt/first:/opt/second/");
    EXPECT_EQ(DesktopApplications::standardFolders(),
              QStringList({"/home/someone/data/applications", "/opt/first/applications", "/opt/second/applications"}));
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(DesktopApplications::standardFolders(),
              QStringList({QDir::homePath() + "/.local/share/applications", "/usr/local/share/applications",
                           "/usr/share/applications"}));
    home.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", home);
    dirs.isNull() ? qunsetenv("XDG_DATA_DIRS") : qputenv("XDG_DATA_DIRS", dirs);
}

struct InstalledCase {
    const char* entry; // the file in /usr/share/applications
    bool testPackage; // installed with the test packages; the others only for the large applications' tests
    Running application; // as the window system sees it when the application runs
    const char* english;
    const char* chinese;
};

// The names Debian 12's own launchers give, in English and in Chinese, found as a running window is found.
TEST(InstalledDesktopApplications, AreNamedAsTheirLaunchers)
{
    const QString folder = QStringLiteral("/usr/share/applications");
    const InstalledCase cases[] = {
        {"org.xfce.mousepad", true, {"mousepad", "Mousepad", "mousepad"}, "Mousepad", "Mousepad"},
        {"org.kde.kwrite", true, {"kwrite", "kwrite", "kwrite"}, "KWrite", "KWrite 记事本"},
        {"debian-xterm", true, {"xterm", "XTerm", "xterm"}, "XTerm", "XTerm"},
        {"debian-uxterm", true, {"xterm", "UXTerm", "xterm"}, "UXTerm", "UXTerm"},
        {"xfce4-terminal", true, {"xfce4-terminal", "Xfce4-terminal", "xfce4-terminal"}, "Xfce Terminal", "Xfce 终端"},
        {"org.kde.kate", false, {"kate", "kate", "kate"}, "Kate", "Kate 文本编辑器"},
        {"chromium", false, {"chromium", "Chromium", "chromium"}, "Chromium Web Browser", "Chromium 网页浏览器"},
        {"firefox-esr", false, {"firefox-esr", "Firefox-esr", "firefox-esr"}, "Firefox ESR", "Firefox ESR"},
        {"libreoffice-writer", false, {"soffice", "libreoffice-writer", "soffice.bin"}, "LibreOffice Writer",
         "LibreOffice Writer"},
        {"libreoffice-calc", false, {"soffice", "libreoffice-calc", "soffice.bin"}, "LibreOffice Calc",
         "LibreOffice Calc"},
    };
    DesktopApplications applications({folder});
    int found = 0;
    for (const InstalledCase& c : cases) {
        if (!QFile::exists(folder + "/" + c.entry + ".desktop")) {
            EXPECT_FALSE(c.testPackage) << c.entry << " is installed with the test packages";
            continue;
        }
        ++found;
        EXPECT_EQ(applications.nameOf(c.application, "en_US").toStdString(), c.english) << c.entry;
        EXPECT_EQ(applications.nameOf(c.application, "zh_CN").toStdString(), c.chinese) << c.entry;
    }
    if (found < int(std::size(cases)))
        std::printf("%d of %d launchers are installed here\n", found, int(std::size(cases)));
}

} // namespace
} // namespace murvel::test
