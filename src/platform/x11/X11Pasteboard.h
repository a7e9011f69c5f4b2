#pragma once

#include "platform/Pasteboard.h"
#include "platform/x11/X11Connection.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace murvel {

class X11SelectionConnection;
class X11SelectionOwner;
class X11SelectionReader;

// An X11 selection, CLIPBOARD or PRIMARY, served and read by a thread of its own on X connections of
// its own, so that other clients are answered at once whatever the GUI thread is doing. Calls from the
// GUI thread are queued to that thread and awaited for a bounded time.
class X11Pasteboard final : public Pasteboard {
public:
    // How long a whole read may take, and a write (which involves the X server only) until it has been sent.
    // The GUI thread awaits a write: its round trip is bounded as the GUI thread's own questions are.
    static constexpr std::chrono::milliseconds readLimit{3000};
    static constexpr std::chrono::milliseconds writeLimit = X11Connection::replyLimit;

    // Absent when there is no X display.
    static std::unique_ptr<X11Pasteboard> open(const QString& selection = QStringLiteral("CLIPBOARD"));
    // Leaves our contents with a clipboard manager when one runs, then closes the connection.
    ~X11Pasteboard() override;

    std::optional<qint64> changeCount() override;
    QCoro::Task<std::optional<QList<ItemReading>>> readItems() override;
    Write writeItems(const QList<PasteboardItem>& items) override;
    std::optional<bool> ownsContents() override;
    std::optional<quint64> conversionsServedTo(qint64 processID) override;

    // The one item X11 holds: the flavours of every item, the first of each type kept, and the
    // password managers' "do not keep" hint wherever the transient marker is.
    static PasteboardItem mergedItem(const QList<PasteboardItem>& items);

private:
    // `connection` asks the server and reads other clients' selections; `requests` owns the selection and
    // receives the requests of other clients.
    X11Pasteboard(std::unique_ptr<X11SelectionConnection> connection, std::unique_ptr<X11SelectionConnection> requests);

    // What a job on the service thread answered: nothing when it never started, and then it had no effect, or
    // when it had not finished by its bound.
    template <typename R>
    struct Answer {
        std::optional<R> value;
        bool started = false;
    };

    void post(std::function<void()> job);
    // Runs `job` on the service thread and waits for its answer: for its turn a bounded time, after which it is
    // dropped, and once it runs, for `runLimit`, the job's own bound.
    template <typename R>
    Answer<R> call(std::function<R()> job, std::chrono::milliseconds runLimit);

    void run();
    void runJobs();
    std::optional<QList<ItemReading>> read();
    Write write(const QList<PasteboardItem>& items);

    std::unique_ptr<X11SelectionConnection> m_connection;
    std::unique_ptr<X11SelectionConnection> m_requests;
    std::unique_ptr<X11SelectionOwner> m_owner;
    std::unique_ptr<X11SelectionReader> m_reader;

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    int m_wakeFd = -1;
    std::thread m_thread;
};

} // namespace murvel
