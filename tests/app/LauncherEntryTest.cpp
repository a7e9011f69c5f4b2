#include "BuildConfig.h"
#include "platform/qt/XdgAutostartLoginItem.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

// The installed launcher as a desktop's application menu finds it: its name, and its icon looked up by name
// in the installed hicolor theme. Pictures of the entry on a light and a dark menu are saved for people to
// look at; nothing compares them.
TEST(LauncherEntry, TheInstalledEntryFindsItsIconInEverySize)
{
    if (!QFile::exists(QStringLiteral(MURVEL_BINARY_DIR "/src/murvel")))
        GTEST_SKIP() << "this build has no application to install";
    QTemporaryDir root;
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DESTDIR", root.path());
    install.setProcessEnvironment(environment);
    install.start("cmake", {"--install", MURVEL_BINARY_DIR});
    ASSERT_TRUE(install.waitForFinished(60000) && install.exitCode() == 0) << install.readAllStandardError().toStdString();

    QString share;
    for (const QString& candidate : {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")})
        if (QDir(root.path() + candidate + "/applications").exists())
            share = root.path() + candidate;
    ASSERT_FALSE(share.isEmpty()) << "no launcher installed";
    QSettings entry(share + "/applications/" + build::bundleIdentifier + ".desktop", QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    const QString name = entry.value("Name").toString();
    const QString iconName = entry.value("Icon").toString();
    EXPECT_EQ(name, QStringLiteral("Murvel"));

    // The icon is looked up whenever it is drawn: the installed theme stays in place until the end.
    auto restoreTheme = qScopeGuard([searchPaths = QIcon::themeSearchPaths(), themeName = QIcon::themeName()] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    });
    // The theme's description comes with the system (hicolor-icon-theme), as on a desktop.
    QIcon::setThemeSearchPaths({share + "/icons", "/usr/share/icons"});
    QIcon::setThemeName("hicolor");
    const QIcon icon = QIcon::fromTheme(iconName);
    const QList<QSize> sizes = icon.availableSizes();
    ASSERT_FALSE(icon.isNull()) << "the launcher's icon is not in the installed theme";
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;

    const QString screenshots = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    for (const auto& [look, background, text] :
         {std::tuple{"light", QColor(0xf6, 0xf5, 0xf4), QColor(Qt::black)}, std::tuple{"dark", QColor(0x24, 0x24, 0x24), QColor(Qt::white)}}) {
        QImage picture(240, 96, QImage::Format_ARGB32);
        picture.fill(background);
        QPainter painter(&picture);
        icon.paint(&painter, QRect(12, 12, 72, 72));
        painter.setPen(text);
        painter.drawText(QRect(96, 0, 140, 96), Qt::AlignVCenter | Qt::AlignLeft, name);
        painter.end();
        EXPECT_TRUE(picture.save(QStringLiteral("%1/launcher-entry-%2.png").arg(screenshots, QLatin1String(look))));
    }
}

// "Open at Login", ticked in any copy of Murvel (here the test program, as a clone's build would be), starts
// the program of the launcher that the README's home-folder install puts in place.
TEST(LauncherEntry, TheLoginItemStartsTheInstalledProgram)
{
    if (!QFile::exists(QStringLiteral(MURVEL_BINARY_DIR "/src/murvel")))
        GTEST_SKIP() << "this build has no application to install";
    QTemporaryDir home;
    QProcess install;
    install.start("cmake", {"--install", MURVEL_BINARY_DIR, "--prefix", home.filePath(".local")});
    ASSERT_TRUE(install.waitForFinished(60000) && install.exitCode() == 0) << install.readAllStandardError().toStdString();

    ScopedEnvironment dataHome("XDG_DATA_HOME", home.filePath(".local/share").toUtf8());
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", home.filePath("no-system-launchers").toUtf8());
    ScopedEnvironment configHome("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    XdgAutostartLoginItem item = XdgAutostartLoginItem::forThisApplication();
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    QFile entry(home.filePath(".config/autostart/") + build::bundleIdentifier + ".desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString installed = home.filePath(".local/bin/murvel");
    EXPECT_TRUE(entry.readAll().contains("\nExec=" + XdgAutostartLoginItem::execValue(installed)->toUtf8() + "\n"));
}

} // namespace
} // namespace murvel::test
