#include "common/SystemClock.h"
#include "dictation/TextInsertion.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/x11/X11InputService.h"
#include "platform/x11/X11KeySender.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"
#include "support/EventLoop.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

class FocusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(pasteboard);
        insertion.emplace(TextInsertion::Services{accessibility, workspace, clock, *pasteboard, keys, input});
        fixture.start(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/murvel_focus_fixture"), {});
        ASSERT_TRUE(fixture.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] {
            auto front = workspace.frontmostApplication();
            return front && front->processID == fixture.processId();
        })) << "the fixture window never became active";
        ASSERT_TRUE(waitUntil([&] {
            output += fixture.readAllStandardOutput();
            return output.contains("active");
        })) << "the fixture never got the keyboard";
    }
    void TearDown() override
    {
        fixture.kill();
        fixture.waitForFinished(3000);
    }

    void send(const QByteArray& command)
    {
        fixture.write(command + "\n");
        ASSERT_TRUE(waitUntil([&] {
            output += fixture.readAllStandardOutput();
            return output.contains("done: " + command);
        }));
    }

    std::optional<InsertionTarget> search()
    {
        std::optional<std::optional<InsertionTarget>> result;
        auto collect = [&]() -> QCoro::Task<> { result = co_await insertion->captureTarget({}); };
        collect();
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(std::nullopt);
    }

    QProcess fixture;
    QByteArray output; // everything the fixture printed
    X11Workspace workspace;
    AtspiAccessibility accessibility{[this] {
        auto front = workspace.frontmostApplication();
        return front ? front->processID : 0;
    }};
    SystemClock clock;
    std::unique_ptr<X11Pasteboard> pasteboard = X11Pasteboard::open();
    X11KeySender keys;
    X11InputService input;
    std::optional<TextInsertion> insertion;
};

TEST_F(FocusFixture, FindsTheFocusedFieldItsProcessAndWhetherItIsAPassword)
{
    ASSERT_TRUE(accessibility.isTrusted());
    auto target = search();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isFieldMode());
    EXPECT_EQ(target->processID, fixture.processId());
    EXPECT_FALSE(target->name.isEmpty());
    EXPECT_FALSE(target->isPassword);

    send("focus password");
    target = search();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isFieldMode());
    EXPECT_TRUE(target->isPassword);
}

TEST_F(FocusFixture, PasteKeystrokeReachesTheFocusedFieldOnlyOfTheNamedProcess)
{
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard"});
    ASSERT_TRUE(xclip.waitForStarted(5000));
    xclip.write("pasted words");
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(5000));

    X11KeySender keys;
    ASSERT_TRUE(keys.canPostEvents());
    EXPECT_FALSE(keys.postPaste(fixture.processId() + 100000)) << "another process has the focus";
    ASSERT_TRUE(keys.postPaste(fixture.processId()));
    EXPECT_TRUE(waitUntil([&] {
        output += fixture.readAllStandardOutput();
        return output.contains("plain: pasted words");
    })) << output.constData();
}

TEST(X11KeySender, TerminalsAreRecognisedByWindowClass)
{
    for (const char* terminal : {"XTerm", "konsole", "Gnome-terminal", "kitty"})
        EXPECT_TRUE(X11KeySender::isTerminalClass(terminal)) << terminal;
    for (const char* other : {"murvel_focus_fixture", "Firefox", ""})
        EXPECT_FALSE(X11KeySender::isTerminalClass(other)) << other;
}

} // namespace
} // namespace murvel::test
