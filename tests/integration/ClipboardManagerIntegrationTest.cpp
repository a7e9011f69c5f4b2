#include "support/DictationDriverProcess.h"
#include "support/EventLoop.h"
#include "support/FocusFixtureProcess.h"
#include "support/SelectionOwnerProcess.h"
#include "platform/x11/X11Workspace.h"
#include "support/XTestClient.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

const QByteArray kWords = "hello from murvel";
const QByteArray kNotTaken = "Couldn’t paste your words. Your words are copied — press Ctrl+V to paste.";

// Dictations into the focus fixture with Debian's Parcellite running with its default settings beside them,
// as a user's desktop has it: the manager reads every new clipboard at once, the words included, well before
// a busy field reads the paste. Only the field's own read counts.
class ClipboardManagerBeside : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        manager.start(QStringLiteral("parcellite"), {});
        ASSERT_TRUE(manager.waitForStarted(10000)) << "parcellite is not installed";
        ASSERT_TRUE(waitUntil([] { return managerWindowExists(); }, 30s)) << "parcellite never came up";
        ASSERT_TRUE(previous.start());
        ASSERT_TRUE(driver.printed("ready")) << driver.output().constData();
    }

    void TearDown() override
    {
        manager.kill();
        manager.waitForFinished(3000);
    }

    static bool managerWindowExists()
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {"search", "--class", "parcellite"});
        return search.waitForFinished(5000) && search.exitCode() == 0;
    }

    // Holds Right Alt, says the words and lets go; answers the message the dictation ended with.
    QByteArray dictate()
    {
        keyboard.press("RALT");
        if (!driver.printed("phase: recording", dictations + 1) || !DictationDriverProcess::speak())
            return {};
        keyboard.release("RALT");
        ++dictations;
        // Each dictation ends with a message; the next one's start clears it.
        QList<QByteArray> messages;
        waitUntil([&] {
            messages.clear();
            for (const QByteArray& line : driver.output().split('\n'))
                if (line.startsWith("message: ") && line.size() > 9)
                    messages.append(line.mid(9));
            return messages.size() >= dictations;
        }, 60s);
        return messages.value(dictations - 1);
    }

    // The user's copy is back, every target byte for byte, once the restoration has run.
    void expectPreviousClipboardBack()
    {
        EXPECT_TRUE(waitUntil([&] { return previous.changedTargets().isEmpty(); }, 20s))
            << "changed: " << previous.changedTargets().join(' ').toStdString() << "; now offered: "
            << SelectionOwnerProcess::read(QStringLiteral("CLIPBOARD"), QStringLiteral("TARGETS")).replace('\n', ' ').constData()
            << "\n"
            << driver.output().right(3000).constData();
    }

    QProcess manager;
    SelectionOwnerProcess previous{QStringLiteral("CLIPBOARD"), SelectionOwnerProcess::copiedContents()};
    X11Workspace workspace;
    DictationDriverProcess driver;
    XTestClient keyboard;
    int dictations = 0;
};

TEST_F(ClipboardManagerBeside, AFieldThatReadsThePasteLateGetsTheWordsAndTheUsersClipboardComesBack)
{
    const struct {
        const char* name;
        const char* command; // how the field reads the paste
    } fields[] = {
        {"reads at once", nullptr},
        {"reads 1.5 s late", "paste late 1500"},
        {"reads 3 s late", "paste late 3000"},
    };
    constexpr int dictationsEach = 4;
    for (const auto& field : fields) {
        SCOPED_TRACE(field.name);
        FocusFixtureProcess fixture;
        fixture.start(workspace);
        if (HasFatalFailure())
            return;
        if (field.command)
            fixture.send(field.command);
        for (int round = 1; round <= dictationsEach; ++round) {
            SCOPED_TRACE(testing::Message() << "dictation " << round);
            const QByteArray message = dictate();
            EXPECT_TRUE(message.startsWith("Inserted into ")) << message.constData() << "\n"
                                                              << driver.output().right(3000).constData();
            EXPECT_TRUE(fixture.printed("plain: " + kWords.repeated(round) + "\n", 20s))
                << fixture.output().constData();
            EXPECT_FALSE(fixture.output().contains("copied before")) << "the old clipboard was pasted";
            expectPreviousClipboardBack();
        }
    }
}

TEST_F(ClipboardManagerBeside, AFieldThatNeverReadsThePasteGetsTheFailureWithTheWordsCopied)
{
    FocusFixtureProcess fixture;
    fixture.start(workspace);
    if (HasFatalFailure())
        return;
    fixture.send("ignore paste");
    EXPECT_EQ(dictate(), kNotTaken) << driver.output().right(3000).constData();
    EXPECT_TRUE(driver.printed("event: dictation_finished insertion_failed")) << driver.output().constData();
    EXPECT_FALSE(fixture.output().contains(kWords));
    EXPECT_EQ(SelectionOwnerProcess::read(QStringLiteral("CLIPBOARD"), QStringLiteral("UTF8_STRING")), kWords);
}

} // namespace
} // namespace murvel::test
