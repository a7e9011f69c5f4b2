#include "shortcuts/DictationTrigger.h"
#include "support/DesktopApp.h"
#include "support/DictationDriverProcess.h"
#include "support/EventLoop.h"
#include "support/SelectionOwnerProcess.h"
#include "support/X11Desktop.h"
#include "support/XTestClient.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

constexpr char kWords[] = "hello from murvel";

// How the test reads back what reached the application.
enum class ReadBack {
    savedDocument, // an editor with a document, saved with Ctrl+S
    terminalOutput, // a terminal running a command that writes what it receives to a file
};

struct AppCase {
    const char* name;
    QString program;
    QStringList arguments; // "%1" stands for the file the words are read back from
    ReadBack readBack;
    QString inserted; // the message, which names the application as the desktop's menus do
    QString language = QStringLiteral("en_US");
};
void PrintTo(const AppCase& app, std::ostream* out) { *out << app.name; }

// A terminal command that passes every byte it receives, unechoed and at once, into the file.
QString catInto(const QString& path)
{
    return QStringLiteral("stty raw -echo; exec cat > '%1'").arg(path);
}

// Each case starts the application once and dictates into it with the default trigger, Right Alt.
class RealApplications : public ::testing::TestWithParam<AppCase>, protected X11Desktop {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(previousSelections.start());
    }

    QByteArray readBack()
    {
        if (GetParam().readBack == ReadBack::savedDocument) {
            keyboard.press("LCTL");
            keyboard.tap("AC02"); // S
            keyboard.release("LCTL");
        }
        QByteArray text;
        waitUntil(
            [&] {
                QFile file(files.filePath(QStringLiteral("words")));
                text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                return text.contains(kWords);
            },
            10s);
        return text.trimmed();
    }

    QTemporaryDir files;
    PreviousSelections previousSelections;
    XTestClient keyboard;
};

TEST_P(RealApplications, WordsArriveOnceAndBothSelectionsComeBack)
{
    const AppCase& app = GetParam();
    QStringList arguments;
    const QString wordsFile = files.filePath(QStringLiteral("words"));
    for (const QString& argument : app.arguments)
        arguments << QString(argument).replace(QStringLiteral("%1"), wordsFile);
    if (app.readBack == ReadBack::savedDocument) {
        QFile document(wordsFile);
        ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    }
    DesktopApp running(app.program, arguments);
    ASSERT_TRUE(running.start(workspace)) << running.output().constData();
    if (app.readBack == ReadBack::savedDocument)
        ASSERT_TRUE(running.waitForFocusedField(accessibility)) << running.output().constData();

    DictationDriverProcess driver({"--language", app.language});
    ASSERT_TRUE(driver.printed("ready")) << driver.output().constData();
    keyboard.press("RALT");
    ASSERT_TRUE(driver.printed("phase: recording")) << driver.output().constData();
    ASSERT_TRUE(DictationDriverProcess::speak());
    keyboard.release("RALT");
    EXPECT_TRUE(driver.printed("event: dictation_finished paste_requested")) << driver.output().constData();
    // The words may also stay on the clipboard; the message then goes on after the name.
    const QRegularExpression message("^message: " + QRegularExpression::escape(app.inserted) + "(\\. |。|$)",
                                     QRegularExpression::MultilineOption);
    EXPECT_TRUE(message.match(QString::fromUtf8(driver.output())).hasMatch()) << driver.output().constData();

    // The previous contents come back a second or so after the paste.
    const auto changed = [&] { return previousSelections.changedTargets(); };
    EXPECT_TRUE(waitUntil([&] { return changed().isEmpty(); }, 10s))
        << changed().join(' ').toStdString() << driver.output().constData();
    EXPECT_EQ(readBack(), QByteArray(kWords)) << running.output().constData() << driver.output().constData();
}

INSTANTIATE_TEST_SUITE_P(
    Debian, RealApplications,
    ::testing::Values(AppCase{"Mousepad", "mousepad", {"%1"}, ReadBack::savedDocument, "Inserted into Mousepad"},
                      AppCase{"KWrite", "kwrite", {"%1"}, ReadBack::savedDocument, "Inserted into KWrite"},
                      AppCase{"XTerm", "xterm", {"-e", "sh", "-c", catInto("%1")}, ReadBack::terminalOutput,
                              "Inserted into XTerm"},
                      AppCase{"Xfce4Terminal", "xfce4-terminal", {"--disable-server", "-x", "sh", "-c", catInto("%1")},
                              ReadBack::terminalOutput, "已插入到 Xfce 终端", "zh_CN"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace murvel::test
