#include "BuildConfig.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the application with `arguments`, with or without the test desktop's display, in a private home.
Outcome runMurvel(const QStringList& arguments, const QString& display, const QString& language = "en_US.UTF-8")
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("LANG", language);
    environment.insert("LC_ALL", language);
    environment.remove("QT_QPA_PLATFORM");
    if (display.isNull())
        environment.remove("DISPLAY");
    else
        environment.insert("DISPLAY", display);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MURVEL_BINARY_DIR "/src/murvel"), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

TEST(ProgramCommandLine, AnswersWithoutStartingAndSaysWhatIsMissing)
{
    if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
        GTEST_SKIP() << "needs scripts/with-test-env.sh";
    const QString desktop = qEnvironmentVariable("DISPLAY");
    const QString none; // no DISPLAY at all
    const QString version = QStringLiteral("Murvel %1\n").arg(QLatin1String(build::version));
    const QString noDesktop = QStringLiteral("Murvel needs an X11 desktop session");
    const struct {
        const char* name;
        QStringList arguments;
        QString display;
        QString language;
        int exitCode;
        QString out; // contained in standard output
        QString err; // contained in standard error
    } cases[] = {
        {"help", {"--help"}, desktop, "en_US.UTF-8", 0, "--login-item", ""},
        {"help without a display", {"-h"}, none, "en_US.UTF-8", 0, "--version", ""},
        {"version", {"--version"}, desktop, "en_US.UTF-8", 0, version, ""},
        {"version without a display", {"--version"}, none, "en_US.UTF-8", 0, version, ""},
        {"no display", {}, none, "en_US.UTF-8", 1, "", noDesktop},
        {"a display nobody serves", {}, ":4242", "en_US.UTF-8", 1, "", noDesktop + ", and no X display could be opened (DISPLAY is “:4242”)"},
        {"no display, in Chinese", {}, none, "zh_CN.UTF-8", 1, "", QString::fromUtf8("Murvel 需要 X11 桌面会话")},
        {"an unknown option", {"--no-such-option"}, desktop, "en_US.UTF-8", 1, "", "Unknown option 'no-such-option'"},
        {"an unknown option without a display", {"--bogus"}, none, "en_US.UTF-8", 1, "", "Unknown option 'bogus'"},
        {"all help", {"--help-all"}, desktop, "en_US.UTF-8", 0, "--platform", ""},
        {"all help without a display", {"--help-all"}, none, "en_US.UTF-8", 0, "--login-item", ""},
        {"a file name", {"notes.txt"}, desktop, "en_US.UTF-8", 1, "", "Murvel: Unexpected argument 'notes.txt'."},
        {"a file name without a display", {"--login-item", "notes.txt"}, none, "en_US.UTF-8", 1, "", "Unexpected argument 'notes.txt'"},
        {"a file name, in Chinese", {"notes.txt"}, none, "zh_CN.UTF-8", 1, "", QString::fromUtf8("意外的参数“notes.txt”")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runMurvel(c.arguments, c.display, c.language);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_TRUE(outcome.out.contains(c.out)) << outcome.out.toStdString();
        EXPECT_TRUE(outcome.err.contains(c.err)) << outcome.err.toStdString();
        EXPECT_FALSE(outcome.err.contains("qt.qpa")) << "Qt's own plugin error: " << outcome.err.toStdString();
        // The missing display is reported only when the command line itself is understood.
        EXPECT_EQ(outcome.err.contains(noDesktop), c.err.contains(noDesktop)) << outcome.err.toStdString();
    }
}

} // namespace
} // namespace murvel::test
