#pragma once

#include "platform/Pasteboard.h"

#include <atomic>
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
    // How long a whole read may take, and a write (which involves the X server only).
    static constexpr std::chrono::milliseconds readLimit{3000};
    static constexpr std::chrono::milliseconds writeLimit{1000};

    // Absent when there is no X display.
    static std::unique_ptr<X11Pasteboard> open(const QString& selection = QStringLiteral("CLIPBOARD"));
    // Leaves our contents with a clipboard manager when one runs, then closes the connection.
    ~X11Pasteboard() override;

    qint64 changeCount() override;
    QCoro::Task<std::optional<QList<ItemReading>>> readItems() override;
    std::optional<qint64> writeItems(const QList<PasteboardItem>& items) override;
    bool ownsContents() override;
    std::optional<quint64> conversionsServedTo(qint64 processID) override;

    // The one item X11 holds: the flavours of every item, the first of each type kept, and the
    // password managers' "do not keep" hint wherever the transient marker is.
    static PasteboardItem mergedItem(const QList<PasteboardItem>& items);

private:
    // `connection` asks the server and reads other clients' selections; `requests` owns the selection and
    // receives the requests of other clients.
    X11Pasteboard(std::unique_ptr<X11SelectionConnection> connection, std::unique_ptr<X11SelectionConnection> requests);

    void post(std::function<void()> job);
    // Runs `job` on the service thread and waits for its answer, long enough for a read under way.
    template <typename R>
    std::optional<R> call(std::function<R()> job);

    void run();
    void runJobs();
    std::optional<QList<ItemReading>> read();
    std::optional<qint64> write(const QList<PasteboardItem>& items);

    std::unique_ptr<X11SelectionConnection> m_connection;
    std::unique_ptr<X11SelectionConnection> m_requests;
    std::unique_ptr<X11SelectionOwner> m_owner;
    std::unique_ptr<X11SelectionReader> m_reader;
    std::atomic<qint64> m_lastChangeCount{0};

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    int m_wakeFd = -1;
    std::thread m_thread;
};

} // namespace murvel
