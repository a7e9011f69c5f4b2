#include "platform/atspi/AtspiAccessibility.h"
#include "platform/x11/X11InputService.h"
#include "platform/x11/X11KeySender.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"

#include "support/EventLoop.h"

#include <QFile>
#include <QProcess>
#include <csignal>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

// A desktop query of the GUI thread on the way to a paste.
struct Query {
    const char* name;
    std::function<void(X11Workspace&, X11KeySender&, X11InputService&)> ask;
};
void PrintTo(const Query& query, std::ostream* out) { *out << query.name; }

// An X server of its own that stops answering, as one busy for long does (a stopped process), while the
// desktop layers are connected to it.
class StoppedXServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(startServer());
        const QByteArray desktop = qgetenv("DISPLAY");
        qputenv("DISPLAY", display.toUtf8());
        workspace.emplace();
        keySender.emplace();
        input.emplace();
        pasteboard = X11Pasteboard::open();
        qputenv("DISPLAY", desktop);
        ASSERT_TRUE(pasteboard);
        ASSERT_TRUE(keySender->canPostEvents());
        ASSERT_EQ(::kill(pid_t(server.processId()), SIGSTOP), 0);
    }

    void TearDown() override
    {
        if (server.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(server.processId()), SIGCONT);
        pasteboard.reset();
        input.reset();
        keySender.reset();
        workspace.reset();
        server.kill();
        server.waitForFinished(5000);
    }

    // Xvfb on the first free display from a number of this process's own.
    bool startServer()
    {
        for (int number = 400 + int(::getpid() % 400), tries = 0; tries < 20; ++number, ++tries) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) || QFile::exists(socket))
                continue;
            display = QStringLiteral(":%1").arg(number);
            server.start(QStringLiteral("Xvfb"), {display, "-screen", "0", "640x480x24", "-nolisten", "tcp",
                                                  "+extension", "XTEST", "+extension", "XInputExtension"});
            server.waitForStarted(5000);
            for (int wait = 0; wait < 100 && server.state() == QProcess::Running && !QFile::exists(socket); ++wait)
                std::this_thread::sleep_for(100ms);
            if (server.state() == QProcess::Running && QFile::exists(socket))
                return true;
            server.kill();
            server.waitForFinished(3000);
        }
        return false;
    }

    void resume() { ::kill(pid_t(server.processId()), SIGCONT); }

    QProcess server;
    QString display;
    std::optional<X11Workspace> workspace;
    std::optional<X11KeySender> keySender;
    std::optional<X11InputService> input;
    std::unique_ptr<X11Pasteboard> pasteboard;
};

// Each query comes back in a bounded time all the same.
class StalledXServer : public StoppedXServer, public ::testing::WithParamInterface<Query> {};

TEST_P(StalledXServer, AQueryComesBackInABoundedTime)
{
    auto answered = std::async(std::launch::async, [&] { GetParam().ask(*workspace, *keySender, *input); });
    // A few round trips, each awaited for a quarter of a second; far less than this on any machine.
    EXPECT_EQ(answered.wait_for(10s), std::future_status::ready);
    // A query still waiting ends once the server answers again.
    resume();
}

// What a server that does not answer would say is unknown, not "nothing": the focus is to be read again.
TEST_F(StoppedXServer, TheApplicationInFrontAndItsFocusAreUnknownUntilTheServerAnswers)
{
    AtspiAccessibility accessibility([this] { return workspace->frontmostProcess(); });
    ASSERT_TRUE(accessibility.isTrusted());
    const auto focusStatus = [&] {
        auto status = std::make_shared<std::optional<int>>();
        [](Accessibility& ax, std::shared_ptr<std::optional<int>> out) -> QCoro::Task<> {
            *out = (co_await ax.focusedElement()).status;
        }(accessibility, status);
        EXPECT_TRUE(waitUntil([&] { return status->has_value(); }, 10s));
        return status->value_or(ax::success);
    };

    EXPECT_FALSE(workspace->readFrontmost().answered);
    EXPECT_EQ(focusStatus(), ax::cannotComplete);

    // Answering, the server says that nothing is in front (no window manager, no focus): that is final.
    resume();
    const auto front = workspace->readFrontmost();
    EXPECT_TRUE(front.answered);
    EXPECT_FALSE(front.application);
    EXPECT_EQ(focusStatus(), ax::failure);
}

// The clipboard's answers a stopped server cannot give are unknown, never the last ones known; a write it never
// carried out is failed and, once the server answers again, has changed nothing.
TEST_F(StoppedXServer, ClipboardAnswersAreUnknownAndAFailedWriteChangesNothing)
{
    const auto words = [](const char* text) {
        PasteboardItem item;
        item.setString(QString::fromUtf8(text));
        return QList<PasteboardItem>{item};
    };
    resume();
    ASSERT_TRUE(pasteboard->writeItems(words("copied before")));
    ASSERT_EQ(::kill(pid_t(server.processId()), SIGSTOP), 0);

    EXPECT_EQ(pasteboard->changeCount(), std::nullopt);
    EXPECT_EQ(pasteboard->ownsContents(), std::nullopt);
    EXPECT_EQ(pasteboard->writeItems(words("dictated words")).outcome, Pasteboard::Write::Outcome::failed);

    resume();
    EXPECT_TRUE(pasteboard->changeCount());
    EXPECT_EQ(pasteboard->ownsContents(), true);
    std::optional<std::optional<QList<Pasteboard::ItemReading>>> read;
    [](Pasteboard& board, auto& out) -> QCoro::Task<> { out = co_await board.readItems(); }(*pasteboard, read);
    ASSERT_TRUE(waitUntil([&] { return read.has_value(); }, 10s));
    ASSERT_TRUE(*read && (*read)->size() == 1);
    const auto& first = (**read)[0].first();
    EXPECT_EQ(first.flavor->data, QByteArray("copied before"));
}

INSTANTIATE_TEST_SUITE_P(
    Queries, StalledXServer,
    ::testing::Values(
        Query{"frontmostApplication", [](X11Workspace& w, X11KeySender&, X11InputService&) { w.frontmostApplication(); }},
        Query{"runningApplication", [](X11Workspace& w, X11KeySender&, X11InputService&) { w.runningApplication(::getpid()); }},
        Query{"isSecureInputEnabled", [](X11Workspace& w, X11KeySender&, X11InputService&) { w.isSecureInputEnabled(); }},
        Query{"pasteKeys", [](X11Workspace&, X11KeySender& k, X11InputService&) { k.pasteKeys(::getpid()); }},
        Query{"postPaste", [](X11Workspace&, X11KeySender& k, X11InputService&) { k.postPaste(::getpid()); }},
        Query{"currentModifiers", [](X11Workspace&, X11KeySender&, X11InputService& i) { i.currentModifiers(); }}),
    [](const ::testing::TestParamInfo<Query>& info) { return std::string(info.param.name); });

} // namespace
} // namespace murvel::test
