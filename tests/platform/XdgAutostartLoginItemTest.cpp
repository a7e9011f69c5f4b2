#include "app/Translations.h"
#include "common/MurvelError.h"
#include "platform/qt/XdgAutostartLoginItem.h"
#include "support/FileMode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Status = LoginItem::Status;

const QString program = QStringLiteral("/opt/murvel/bin/murvel");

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

class XdgAutostartLoginItemTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString entry = home.path() + QStringLiteral("/autostart/org.murvel.Murvel.desktop");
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
    EXPECT_EQ(readFile(entry), QByteArray("[Desktop Entry]\nType=Application\nName=Murvel\n"
                                          "Icon=org.murvel.Murvel\nExec=\"/opt/murvel/bin/murvel\" --login-item\nTerminal=false\n"
                                          "X-GNOME-Autostart-enabled=true\n"));
    item.unregisterItem();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_NO_THROW(item.unregisterItem());
}

TEST_F(XdgAutostartLoginItemTest, AnEntrySwitchedOffOrStartingAnotherProgramIsNotEnabledUntilRegisteredAgain)
{
    const QByteArray exec = "Exec=\"/opt/murvel/bin/murvel\" --login-item\n";
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"hidden", "[Desktop Entry]\nType=Application\n" + exec + "Hidden=true\n"},
        {"switched off on GNOME", "[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=false\n"},
        {"an older copy", "[Desktop Entry]\nExec=\"/old/murvel\" --login-item\n"},
        {"without the marker", "[Desktop Entry]\nExec=\"/opt/murvel/bin/murvel\"\n"},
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
