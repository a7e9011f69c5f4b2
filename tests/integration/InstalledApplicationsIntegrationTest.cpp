// Dictation into large applications of the distribution: browsers, LibreOffice Writer and Calc, and GNOME Text
// Editor. Too slow for the test command; scripts/test-apps.sh installs them and runs these with MURVEL_TEST_APPS=1.
#include "support/AppLaunch.h"
#include "support/DesktopApp.h"
#include "support/DictationDriverProcess.h"
#include "support/EventLoop.h"
#include "support/SelectionOwnerProcess.h"
#include "support/X11Desktop.h"
#include "support/XTestClient.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

constexpr char kWords[] = "hello from murvel";

class InstalledApplications : public ::testing::TestWithParam<const char*>, protected X11Desktop {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV") || qEnvironmentVariableIsEmpty("MURVEL_TEST_APPS"))
            GTEST_SKIP() << "run by scripts/test-apps.sh";
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(previousSelections.start());
    }

    // Starts the application with its text field, or its password input, focused. Murvel starts after Calc
    // has put the focus in its sheet, so that no focus event has told it where the focus is.
    std::unique_ptr<DesktopApp> start(bool password = false)
    {
        if (!isCalc())
            driver.emplace();
        const auto launch = AppLaunch::of(QString::fromLatin1(GetParam()), files.path(), password);
        if (!launch) {
            ADD_FAILURE() << GetParam() << " is not installed";
            return nullptr;
        }
        launch->applyEnvironment();
        auto app = std::make_unique<DesktopApp>(launch->program, launch->arguments);
        // LibreOffice takes well over a minute to show its window on a busy machine.
        EXPECT_TRUE(app->start(workspace, 150s)) << app->output().constData();
        EXPECT_TRUE(app->waitForFocusedField(accessibility, 60s, launch->fieldRole)) << app->output().constData();
        if (!driver)
            driver.emplace();
        return app;
    }

    // Holds the default trigger, Right Alt, while the words are spoken.
    void dictate()
    {
        ASSERT_TRUE(driver->printed("ready")) << driver->output().constData();
        keyboard.press("RALT");
        ASSERT_TRUE(driver->printed("phase: recording")) << driver->output().constData();
        ASSERT_TRUE(DictationDriverProcess::speak());
        keyboard.release("RALT");
        ASSERT_TRUE(waitUntil([&] { return driver->finishedDictations() == 1; }, 20s)) << driver->output().constData();
    }

    bool isCalc() const { return QByteArray(GetParam()) == "calc"; }
    bool isWriter() const { return QByteArray(GetParam()) == "writer"; }
    bool isBrowser() const { return QByteArray(GetParam()) == "chromium" || QByteArray(GetParam()) == "firefox"; }

    // What the text field holds: the browsers' test page shows it in the window title; a document (Writer's,
    // the text editor's) is selected and copied, Calc's cell is copied.
    QString fieldText()
    {
        QString text;
        const auto holdsWords = [&] { return text.contains(QLatin1String(kWords)); };
        if (isBrowser()) {
            // A busy browser handles the paste, and retitles the page, a while after it read the words.
            waitUntil(
                [&] {
                    text = activeWindowTitle().section('|', 0, 0).section(':', 1);
                    return holdsWords();
                },
                20s);
            return text;
        }
        keyboard.press("LCTL");
        if (!isCalc())
            keyboard.tap("AC01"); // A
        keyboard.tap("AB03"); // C
        keyboard.release("LCTL");
        waitUntil(
            [&] {
                text = QString::fromUtf8(SelectionOwnerProcess::read(QStringLiteral("CLIPBOARD"), "UTF8_STRING"));
                return holdsWords();
            },
            20s);
        return text.trimmed();
    }

    QTemporaryDir files;
    PreviousSelections previousSelections;
    XTestClient keyboard;
    std::optional<DictationDriverProcess> driver;
};

TEST_P(InstalledApplications, WordsArriveOnceInTheTextFieldAndBothSelectionsComeBack)
{
    const auto app = start();
    ASSERT_TRUE(app && !HasFailure());
    dictate();
    EXPECT_TRUE(driver->printed("event: dictation_finished paste_requested", 1, 0ms)) << driver->output().constData();
    EXPECT_TRUE(driver->output().contains("mode=field")) << driver->output().constData();
    EXPECT_TRUE(waitUntil([&] { return previousSelections.changedTargets().isEmpty(); }, 10s))
        << previousSelections.changedTargets().join(' ').toStdString() << driver->output().constData();
    EXPECT_EQ(fieldText(), QLatin1String(kWords)) << driver->output().constData();
}

TEST_P(InstalledApplications, NothingReachesAPasswordInputAndTheClipboardStaysUntouched)
{
    if (!isBrowser())
        GTEST_SKIP() << "the document has no password input";
    const auto app = start(true);
    ASSERT_TRUE(app && !HasFailure());
    dictate();
    EXPECT_FALSE(driver->output().contains("event: dictation_finished paste_requested")) << driver->output().constData();
    pause(2s); // a restoration would have happened by now
    EXPECT_TRUE(previousSelections.changedTargets().isEmpty())
        << previousSelections.changedTargets().join(' ').toStdString() << driver->output().constData();
    EXPECT_TRUE(activeWindowTitle().startsWith(QLatin1String("words:|secret:0 "))) << activeWindowTitle().toStdString();
}

// Test names take no hyphen.
INSTANTIATE_TEST_SUITE_P(Debian, InstalledApplications,
                         ::testing::Values("chromium", "firefox", "writer", "calc", "gnome-text-editor"),
                         [](const auto& info) { return QByteArray(info.param).replace('-', '_').toStdString(); });

} // namespace
} // namespace murvel::test
