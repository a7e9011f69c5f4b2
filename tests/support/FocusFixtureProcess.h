#pragma once

#include "platform/Workspace.h"
#include "support/EventLoop.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace murvel::test {

// The focus fixture program (tests/tools) running as a real application with the keyboard: a window with a
// plain and a password line edit. Only for tests that run inside the integration test environment.
class FocusFixtureProcess {
public:
    ~FocusFixtureProcess()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    // Starts the fixture and waits until its window is active and has the keyboard.
    void start(Workspace& workspace)
    {
        m_process.start(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/murvel_focus_fixture"), {});
        ASSERT_TRUE(m_process.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] {
            auto front = workspace.frontmostApplication();
            return front && front->processID == processID();
        })) << "the fixture window never became active";
        ASSERT_TRUE(printed("active")) << "the fixture never got the keyboard";
    }

    qint64 processID() const { return m_process.processId(); }

    // Runs a command of the fixture ("focus plain", "focus password", "activate") and waits for it.
    void send(const QByteArray& command)
    {
        m_process.write(command + "\n");
        ASSERT_TRUE(printed("done: " + command));
    }

    // Asks the fixture to end, without waiting for it; `movingTheFocus` sends a burst of focus events on its
    // way out.
    void quit(bool movingTheFocus = false) { m_process.write(movingTheFocus ? "quit moving the focus\n" : "quit\n"); }
    bool hasQuit(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, limit);
    }

    // Whether the fixture prints `text`, waiting a bounded time for it.
    bool printed(const QByteArray& text, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return waitUntil([&] { return output().contains(text); }, limit);
    }

    // Everything the fixture has printed so far.
    const QByteArray& output()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }

private:
    QProcess m_process;
    QByteArray m_output; // everything the fixture printed
};

} // namespace murvel::test
