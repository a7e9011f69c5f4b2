#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <thread>

namespace murvel::test {

// Writes raw samples into the test microphone's pipe at the pace the sound server reads them, on a
// thread of its own. The destructor stops the writer: a sound server that no longer reads (no program
// records any more) would otherwise hold it, and the test, for ever.
class MicrophoneFeed {
public:
    MicrophoneFeed(const QString& fifo, QByteArray samples);
    ~MicrophoneFeed()
    {
        m_stop = true;
        m_thread.join();
    }

    bool done() const { return m_done; }
    // Every sample reached the pipe; meaningful once done.
    bool complete() const { return m_complete; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_complete{false};
    std::thread m_thread;
};

} // namespace murvel::test
