#include "platform/x11/X11Workspace.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {


class X11WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
    }
    void TearDown() override
    {
        for (auto* process : {&first, &second}) {
            process->kill();
            process->waitForFinished(3000);
        }
    }

    QProcess first;
    QProcess second;
};

TEST_F(X11WorkspaceTest, ActiveWindowNamesItsProcessAndActivationBringsAnotherBack)
{
    X11Workspace workspace;
    first.start("xterm", {"-class", "FirstTerm"});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] {
        auto front = workspace.frontmostApplication();
        return front && front->processID == first.processId() && front->localizedName == "XTerm";
    })) << "the active window names its process, and xterm's launcher names it whatever class it was given";

    second.start("xterm", {"-class", "SecondTerm"});
    ASSERT_TRUE(second.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] {
        auto front = workspace.frontmostApplication();
        return front && front->processID == second.processId();
    }));

    workspace.activate(first.processId());
    EXPECT_TRUE(waitUntil([&] {
        auto front = workspace.frontmostApplication();
        return front && front->processID == first.processId();
    }));
    EXPECT_EQ(workspace.runningApplication(second.processId())->localizedName, "XTerm");
    EXPECT_FALSE(workspace.isSecureInputEnabled());

    second.kill();
    second.waitForFinished(3000);
    EXPECT_FALSE(workspace.runningApplication(second.processId()));
}

} // namespace
} // namespace murvel::test
