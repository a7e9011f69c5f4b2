#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Workspace.h"
#include "support/EventLoop.h"
#include "support/KeyboardGrabber.h"
#include "support/OwnWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>
#include <xcb/xcb.h>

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

// A window of another client with the keyboard focus, which counts the focus changes it is told of.
class FocusedWindow {
public:
    FocusedWindow()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        const xcb_window_t window = mapOwnWindow(m_connection, XCB_EVENT_MASK_FOCUS_CHANGE);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        focusChanges(); // its own arrival
    }
    ~FocusedWindow() { xcb_disconnect(m_connection); }

    // The focus changes told since the last call, once the server has handled everything asked before.
    int focusChanges()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        int changes = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const auto type = event->response_type & 0x7F;
            changes += type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT;
            std::free(event);
        }
        return changes;
    }

private:
    xcb_connection_t* m_connection;
};

// Toolkits take a focus that leaves and comes back for a new focus, and announce some container of theirs
// as focused instead of the field: asking must not move the focus, even for an instant.
TEST_F(X11WorkspaceTest, AskingWhetherAnotherClientHoldsTheKeyboardMovesNoFocus)
{
    X11Workspace workspace;
    FocusedWindow focused;
    EXPECT_FALSE(workspace.isSecureInputEnabled());
    EXPECT_EQ(focused.focusChanges(), 0);

    KeyboardGrabber prompt;
    ASSERT_TRUE(prompt.grab());
    focused.focusChanges(); // the prompt's own grab
    EXPECT_TRUE(workspace.isSecureInputEnabled());
    EXPECT_EQ(focused.focusChanges(), 0);
}

// The X server gives a new client the lowest free client number, which is in the ids of its resources: the
// resource of a gone client then names the newcomer, and so does the window manager's active window if the
// window manager left it naming a window that is gone.
TEST_F(X11WorkspaceTest, AnActiveWindowThatIsGoneNamesNoProcessEvenOnceAnotherClientHasItsNumber)
{
    X11Workspace workspace;
    X11Connection probe;
    const auto activeProperty = [&]() -> xcb_window_t {
        const auto reply = replyWithin<xcb_get_property_reply_t>(
            probe.get(),
            xcb_get_property(probe.get(), 0, probe.root(), probe.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
            X11Connection::replyLimit);
        return reply && xcb_get_property_value_length(reply.get()) == 4
            ? *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()))
            : XCB_NONE;
    };
    first.start("xterm", {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] {
        auto front = workspace.frontmostApplication();
        return front && front->processID == first.processId() && activeProperty() == probe.activeWindow();
    }));
    const xcb_window_t gone = activeProperty();
    first.kill();
    first.waitForFinished(3000);
    ASSERT_TRUE(waitUntil([&] { return !workspace.runningApplication(first.processId()); }));
    ASSERT_EQ(activeProperty(), gone) << "the test desktop's window manager keeps naming it when no other takes the focus";

    // This process takes the gone client's number: lower free numbers go first.
    std::vector<std::unique_ptr<X11Connection>> clients;
    const auto numberOf = [](const X11Connection& client) {
        const xcb_setup_t* setup = xcb_get_setup(client.get());
        return setup->resource_id_base & ~setup->resource_id_mask;
    };
    const auto goneNumber = gone & ~xcb_get_setup(probe.get())->resource_id_mask;
    while (clients.size() < 64 && (clients.empty() || numberOf(*clients.back()) != goneNumber))
        clients.push_back(std::make_unique<X11Connection>());
    ASSERT_EQ(numberOf(*clients.back()), goneNumber);

    const auto front = workspace.frontmostApplication();
    EXPECT_FALSE(front && front->processID == QCoreApplication::applicationPid());
}

} // namespace
} // namespace murvel::test
