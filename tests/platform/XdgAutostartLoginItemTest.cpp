#include "app/Translations.h"
#include "common/MurvelError.h"
#include "platform/qt/XdgAutostartLoginItem.h"
#include "support/FileMode.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Status = LoginItem::Status;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// An executable file at `path`, with the folders above it.
QString makeProgram(const QString& path)
{
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// The Exec value of an entry as written in its file.
QString execLine(const QString& path)
{
    for (const QByteArray& line : readFile(path).split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

class XdgAutostartLoginItemTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString entry = home.path() + QStringLiteral("/autostart/org.murvel.Murvel.desktop");
    QString program = makeProgram(home.path() + QStringLiteral("/opt/murvel/bin/murvel"));
    XdgAutostartLoginItem item{entry, program};
};

TEST(XdgAutostartExecValue, QuotesTheProgramSoNoShellOrFieldCodeReadsIntoIt)
{
    const struct {
        QString program;
        std::optional<QString> exec;
    } cases[] = {
        {"/usr/bin/murvel", R"("/usr/bin/murvel" --login-item)"},
        {"/home/ada/My Apps/murvel", R"("/home/ada/My Apps/murvel" --login-item)"},
        {"/tmp/a\"b", R"("/tmp/a\\"b" --login-item)"},
        {"/tmp/$(rm -rf ~)`x`", R"("/tmp/\\$(rm -rf ~)\\`x\\`" --login-item)"},
        {"/tmp/back\\slash", R"("/tmp/back\\\\slash" --login-item)"},
        {"/tmp/100%/murvel", R"("/tmp/100%%/murvel" --login-item)"},
        // A line break would start a key of its own in the entry.
        {"/tmp/a\nExec=/bin/evil", std::nullopt},
        {"/tmp/a\tb", std::nullopt},
        {"murvel", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostartLoginItem::execValue(c.program), c.exec) << c.program.toStdString();
}

TEST_F(XdgAutostartLoginItemTest, RegisteringWritesAnEntryThatStartsThisProgramAtSignIn)
{
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), Status::enabled);
    EXPECT_EQ(modeOf(entry), 0600);
    EXPECT_EQ(modeOf(home.path() + QStringLiteral("/autostart")), 0700) << "created as the XDG rules ask";
    EXPECT_EQ(readFile(entry), "[Desktop Entry]\nType=Application\nName=Murvel\nIcon=org.murvel.Murvel\nExec=\"" +
                                   program.toUtf8() + "\" --login-item\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    item.unregisterItem();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_NO_THROW(item.unregisterItem());
}

TEST_F(XdgAutostartLoginItemTest, AnEntrySwitchedOffOrStartingAnotherProgramIsNotEnabledUntilRegisteredAgain)
{
    const QByteArray exec = "Exec=\"" + program.toUtf8() + "\" --login-item\n";
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"hidden", "[Desktop Entry]\nType=Application\n" + exec + "Hidden=true\n"},
        {"switched off on GNOME", "[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=false\n"},
        {"a copy that is gone", "[Desktop Entry]\nExec=\"" + home.path().toUtf8() + "/old/murvel\" --login-item\n"},
        {"without the marker", "[Desktop Entry]\nExec=\"" + program.toUtf8() + "\"\n"},
        {"with more arguments", "[Desktop Entry]\nExec=\"" + program.toUtf8() + "\" --login-item %U\n"},
        {"in another group", "[Desktop Action x]\n" + exec},
    };
    for (const auto& c : cases) {
        item.registerItem();
        writeFile(entry, c.contents);
        EXPECT_EQ(item.status(), Status::notRegistered) << c.name;
        item.registerItem();
        EXPECT_EQ(item.status(), Status::enabled) << c.name;
    }
}

// A clone's build and an installed program write the same entry: whichever wrote it, it starts Murvel.
TEST_F(XdgAutostartLoginItemTest, AnEntryOfAnotherCopyIsEnabledWhileItsProgramIsThere)
{
    const QString other = makeProgram(home.path() + QStringLiteral("/my clone/build/src/mur\"vel$1%"));
    const struct {
        const char* name;
        QByteArray exec;
    } cases[] = {
        {"as written by that copy", XdgAutostartLoginItem::execValue(other)->toUtf8()},
        {"unquoted, with an escaped space", program.toUtf8() + "\\s--login-item"},
        {"unquoted", program.toUtf8() + "   --login-item"},
    };
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).absolutePath()));
    for (const auto& c : cases) {
        writeFile(entry, "[Desktop Entry]\nType=Application\nExec=" + c.exec + "\n");
        EXPECT_EQ(XdgAutostartLoginItem(entry, QStringLiteral("/elsewhere/murvel")).status(), Status::enabled) << c.name;
    }

    XdgAutostartLoginItem(entry, other).registerItem();
    EXPECT_EQ(item.status(), Status::enabled);
    ASSERT_TRUE(QFile::remove(other));
    EXPECT_EQ(item.status(), Status::notRegistered) << "the entry starts nothing once that copy is gone";
    item.registerItem();
    EXPECT_EQ(execLine(entry), QStringLiteral("\"%1\" --login-item").arg(program));
}

TEST_F(XdgAutostartLoginItemTest, FailuresAreThrownAndAProgramThatCannotBeStartedIsNotFound)
{
    // The autostart folder cannot be made where a file stands.
    writeFile(home.path() + QStringLiteral("/autostart"), "not a folder");
    EXPECT_THROW(item.registerItem(), MurvelError);
    EXPECT_EQ(item.status(), Status::notRegistered);

    XdgAutostartLoginItem unusable(entry, QStringLiteral("/tmp/a\nb"));
    EXPECT_EQ(unusable.status(), Status::notFound);
    EXPECT_THROW(unusable.registerItem(), MurvelError);
}

// The entry starts what the desktop's application menu starts, whichever copy of Murvel is running, also when
// Murvel was installed (or its launcher changed) after that copy started.
TEST(XdgAutostartForThisApplication, StartsTheProgramOfTheInstalledLauncher)
{
    QTemporaryDir root;
    const QString systemShare = root.filePath("usr/local/share");
    const QString userShare = root.filePath("home/.local/share");
    const QString installed = makeProgram(root.filePath("usr/local/bin/murvel"));
    const QString inHome = makeProgram(root.filePath("home/.local/bin/mur vel"));
    const QString running = QCoreApplication::applicationFilePath();
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", systemShare.toUtf8());
    ScopedEnvironment dataHome("XDG_DATA_HOME", userShare.toUtf8());
    ScopedEnvironment configHome("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
    const QString launcher = QStringLiteral("/applications/org.murvel.Murvel.desktop");
    const QString autostart = root.filePath("config/autostart/org.murvel.Murvel.desktop");
    // Made before any launcher is there, as at the start of a copy run from its build folder.
    XdgAutostartLoginItem item = XdgAutostartLoginItem::forThisApplication();
    const struct {
        const char* name;
        QByteArray systemLauncher; // empty: none installed
        QByteArray userLauncher;
        QString program;
    } cases[] = {
        {"no launcher installed", "", "", running},
        {"installed for every user", "Exec=" + installed.toUtf8(), "", installed},
        {"installed in the home folder too", "Exec=" + installed.toUtf8(), "Exec=\"" + inHome.toUtf8() + "\" %U", inHome},
        {"hidden by the user", "Exec=" + installed.toUtf8(), "Exec=" + installed.toUtf8() + "\nHidden=true", running},
        {"naming a program that is gone", "Exec=" + root.filePath("gone/murvel").toUtf8(), "", running},
        {"naming a program on the PATH", "Exec=sh", "", QStandardPaths::findExecutable("sh")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(systemShare + launcher);
        QFile::remove(userShare + launcher);
        for (const auto& [share, contents] : {std::pair{systemShare, c.systemLauncher}, std::pair{userShare, c.userLauncher}}) {
            if (contents.isEmpty())
                continue;
            ASSERT_TRUE(QDir().mkpath(share + "/applications"));
            writeFile(share + launcher, "[Desktop Entry]\nType=Application\nName=Murvel\n" + contents + "\n");
        }
        item.registerItem();
        EXPECT_EQ(execLine(autostart), XdgAutostartLoginItem::execValue(c.program));
        EXPECT_EQ(item.status(), Status::enabled);
    }
}

TEST_F(XdgAutostartLoginItemTest, FolderIsWrittenFromTheHomeFolder)
{
    const QString underHome = QDir::homePath() + QStringLiteral("/.config/autostart/org.murvel.Murvel.desktop");
    EXPECT_EQ(XdgAutostartLoginItem(underHome, program).folder(), QStringLiteral("~/.config/autostart"));
    EXPECT_EQ(XdgAutostartLoginItem(QStringLiteral("/etc/xdg/autostart/m.desktop"), program).folder(),
              QStringLiteral("/etc/xdg/autostart"));
}

TEST_F(XdgAutostartLoginItemTest, FailuresSpeakTheInterfaceLanguage)
{
    ASSERT_TRUE(QDir().mkpath(entry + QStringLiteral("/in the way")));
    const struct {
        std::function<void()> change;
        const char* chinese;
    } cases[] = {
        {[] { XdgAutostartLoginItem(QStringLiteral("/tmp/e.desktop"), QStringLiteral("relative")).registerItem(); },
         "此程序路径无法通过桌面启动项启动"},
        {[&] { item.registerItem(); }, "无法写入自动启动项："},
        {[&] { item.unregisterItem(); }, "无法移除自动启动项："},
    };
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    for (const auto& c : cases) {
        QString text;
        try {
            c.change();
        } catch (const MurvelError& error) {
            text = error.errorDescription();
        }
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.chinese))) << text.toStdString();
    }
    useInterfaceLocale(QLocale(QLocale::English));
}

} // namespace
} // namespace murvel::test
