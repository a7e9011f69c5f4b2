#include "support/AppLaunch.h"

#include "support/DesktopTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace murvel::test {

namespace {

// The page shows what its fields hold in its title, which the window manager can read.
constexpr char testPage[] = R"(<!doctype html><meta charset="utf-8"><title>words:|secret:0</title>
<textarea id="words" rows="4" cols="40"></textarea><input id="secret" type="password">
<script>
const show = () => { document.title = 'words:' + words.value + '|secret:' + secret.value.length; };
words.oninput = show; secret.oninput = show;
(location.hash === '#password' ? secret : words).focus();
</script>
)";

// A profile in which LibreOffice shows no first-start tips over the document.
constexpr char officeSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

bool writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QStringList terminalCommand(const QString& dir)
{
    return {"sh", "-c", "stty -echo; cat > '" + QDir(dir).filePath(QStringLiteral("typed")) + "'"};
}

std::optional<AppLaunch> browser(const QString& name, const QString& dir, bool password)
{
    const QString page = QDir(dir).filePath(QStringLiteral("page.html"));
    if (!writeFile(page, testPage))
        return std::nullopt;
    const QString url = "file://" + page + (password ? "#password" : "");
    const QString profile = QDir(dir).filePath(QStringLiteral("profile"));
    QDir().mkpath(profile);
    const QString role = password ? QStringLiteral("password text") : QStringLiteral("entry");
    if (name == QLatin1String("chromium"))
        // The sandbox refuses to run as root, as tests do in CI; the renderer's accessibility is off unless forced.
        return AppLaunch{QStringLiteral("chromium"),
                         {"--no-sandbox", "--force-renderer-accessibility", "--no-first-run",
                          "--no-default-browser-check", "--disable-gpu", "--password-store=basic",
                          "--user-data-dir=" + profile, url},
                         {},
                         true,
                         role};
    // Firefox joins the accessibility bus by itself: the desktop says assistive technologies are in use.
    return AppLaunch{QStringLiteral("firefox-esr"),
                     {"--no-remote", "--new-instance", "--profile", profile, url},
                     {},
                     true,
                     role};
}

// LibreOffice with a new document of `module` ("writer", "calc").
std::optional<AppLaunch> office(const QString& module, const QString& dir)
{
    // The program itself, not its launch scripts, so the window belongs to the process started here; the
    // GTK 3 front end is the one that speaks AT-SPI (the plain X11 one does not).
    const QString program = QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
    const QString profile = QDir(dir).filePath(QStringLiteral("libreoffice"));
    const QStringList arguments{"--" + module, "--norestore", "--nologo", "-env:UserInstallation=file://" + profile};
    if (!QFileInfo(program).isExecutable()
        || !writeFile(QDir(profile).filePath(QStringLiteral("user/registrymodifications.xcu")), officeSettings))
        return std::nullopt;
    // A new profile makes the program exit for a restart that only its launch scripts would do: it is made
    // beforehand, without a window.
    QProcess prepare;
    prepare.start(program, arguments + QStringList{"--headless", "--terminate_after_init"});
    if (!prepare.waitForFinished(120000))
        return std::nullopt;
    // The cursor is in Writer's paragraph, or in Calc's sheet, which stands for its cells.
    return AppLaunch{program, arguments, {{"SAL_USE_VCLPLUGIN", "gtk3"}}, true,
                     module == QLatin1String("calc") ? QStringLiteral("table") : QStringLiteral("paragraph")};
}

std::optional<AppLaunch> launchOf(const QString& name, const QString& dir, bool password)
{
    if (name == QLatin1String("mousepad"))
        return AppLaunch{name, {}, {}, true, {}};
    if (name == QLatin1String("kwrite"))
        return AppLaunch{name, {}, {}, true, {}};
    if (name == QLatin1String("xterm"))
        return AppLaunch{name, QStringList{"-e"} + terminalCommand(dir), {}, false, {}};
    if (name == QLatin1String("xfce4-terminal"))
        return AppLaunch{name, QStringList{"--disable-server", "-x"} + terminalCommand(dir), {}, false, {}};
    // A new instance of its own, without the last session's documents. The test desktop has no GPU: GTK 4's
    // software renderer for GL would take a core of a busy machine for every frame.
    if (name == QLatin1String("gnome-text-editor"))
        return AppLaunch{name, {"--standalone"}, {{"GSK_RENDERER", "cairo"}}, true, QStringLiteral("text")};
    if (name == QLatin1String("chromium") || name == QLatin1String("firefox"))
        return browser(name, dir, password);
    if (name == QLatin1String("writer") || name == QLatin1String("calc"))
        return office(name, dir);
    return std::nullopt;
}

} // namespace

std::optional<AppLaunch> AppLaunch::of(const QString& name, const QString& dir, bool password)
{
    auto launch = launchOf(name, dir, password);
    if (!launch || QStandardPaths::findExecutable(launch->program).isEmpty())
        return std::nullopt;
    return launch;
}

QStringList AppLaunch::names()
{
    return {"mousepad", "kwrite", "xterm", "xfce4-terminal", "chromium",
            "firefox", "writer", "calc", "gnome-text-editor"};
}

void AppLaunch::applyEnvironment() const
{
    for (const auto& [name, value] : environment)
        qputenv(name.constData(), value);
}

QByteArray terminalInput(const QString& dir)
{
    QFile file(QDir(dir).filePath(QStringLiteral("typed")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString activeWindowTitle()
{
    return runTool(QStringLiteral("xdotool"), {"getactivewindow", "getwindowname"});
}

} // namespace murvel::test
