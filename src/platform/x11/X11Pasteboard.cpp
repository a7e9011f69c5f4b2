#include "platform/x11/X11Pasteboard.h"

#include "common/MainThread.h"
#include "platform/x11/X11SelectionConnection.h"
#include "platform/x11/X11SelectionOwner.h"
#include "platform/x11/X11SelectionReader.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <future>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace murvel {

namespace {

using Clock = X11SelectionConnection::Clock;

constexpr auto slack = std::chrono::milliseconds(500);
// How long a job of the GUI thread may wait for its turn on the service thread before it is dropped: a round trip
// or a write that the server answers at once ahead of it, and a little more.
constexpr auto turnLimit = X11Pasteboard::writeLimit + slack;
// How long a job may take once it runs: one round trip, or a write with its confirmation.
constexpr auto roundTripLimit = X11SelectionConnection::replyLimit + slack;
constexpr auto writeRunLimit = X11Pasteboard::writeLimit + X11SelectionOwner::confirmLimit + slack;
// How long the GUI thread waits for a read, which may first wait for a job ahead of it.
constexpr auto readCallLimit = X11Pasteboard::readLimit + turnLimit;
constexpr auto handOverLimit = std::chrono::seconds(3);

void dispatchToOwner(X11SelectionOwner& owner, const xcb_generic_event_t& event)
{
    switch (event.response_type & 0x7f) {
    case XCB_SELECTION_REQUEST:
        owner.handleRequest(reinterpret_cast<const xcb_selection_request_event_t&>(event));
        break;
    case XCB_SELECTION_CLEAR:
        owner.handleClear(reinterpret_cast<const xcb_selection_clear_event_t&>(event));
        break;
    case XCB_PROPERTY_NOTIFY:
        owner.handlePropertyNotify(reinterpret_cast<const xcb_property_notify_event_t&>(event));
        break;
    default:
        break; // errors about requestors that went away, and notices nobody waits for
    }
}

// Resumes the awaiting coroutine on the GUI thread once the service thread has the answer, or with
// none once `limit` has passed.
template <typename R>
struct ServiceCall {
    enum Wake { Answered = 1, TimedOut };
    struct State {
        std::function<R()> job;
        std::optional<R> result;
        detail::WakeupPtr wakeup;
    };
    std::function<void(std::function<void()>)> post;
    std::chrono::milliseconds limit;
    std::shared_ptr<State> state;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        state->wakeup = std::make_shared<detail::Wakeup>(handle);
        post([state = state] {
            if (state->wakeup->reason() != 0)
                return; // nobody waits for it any more
            state->result.emplace(state->job());
            state->wakeup->fire(Answered);
        });
        QTimer::singleShot(limit, QCoreApplication::instance(), [wakeup = state->wakeup] { wakeup->fire(TimedOut); });
    }
    std::optional<R> await_resume()
    {
        // A late answer is never read: the service thread may still be writing it.
        if (state->wakeup->reason() != Answered)
            return std::nullopt;
        return std::move(*state->result);
    }
};

} // namespace

std::unique_ptr<X11Pasteboard> X11Pasteboard::open(const QString& selection)
{
    auto connection = X11SelectionConnection::open(selection);
    auto requests = X11SelectionConnection::open(selection);
    if (!connection || !requests)
        return nullptr;
    return std::unique_ptr<X11Pasteboard>(new X11Pasteboard(std::move(connection), std::move(requests)));
}

X11Pasteboard::X11Pasteboard(std::unique_ptr<X11SelectionConnection> connection,
                             std::unique_ptr<X11SelectionConnection> requests)
    : m_connection(std::move(connection)),
      m_requests(std::move(requests)),
      m_owner(std::make_unique<X11SelectionOwner>(*m_requests, *m_connection)),
      m_reader(std::make_unique<X11SelectionReader>(*m_connection)),
      m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_requests->setDispatcher([owner = m_owner.get()](const xcb_generic_event_t& event) { dispatchToOwner(*owner, event); });
    m_thread = std::thread([this] { run(); });
}

X11Pasteboard::~X11Pasteboard()
{
    post([this] {
        m_owner->handOverToClipboardManager(Clock::now() + handOverLimit);
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    });
    m_thread.join();
    ::close(m_wakeFd);
}

void X11Pasteboard::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
}

template <typename R>
X11Pasteboard::Answer<R> X11Pasteboard::call(std::function<R()> job, std::chrono::milliseconds runLimit)
{
    enum Stage { queued, running, dropped };
    struct State {
        std::atomic<int> stage{queued};
        std::promise<R> promise;
    };
    auto state = std::make_shared<State>();
    std::future<R> answer = state->promise.get_future();
    post([state, job = std::move(job)] {
        int expected = queued;
        if (state->stage.compare_exchange_strong(expected, running))
            state->promise.set_value(job());
    });
    if (answer.wait_for(turnLimit) != std::future_status::ready) {
        // A job that has not started never will: whatever it would have done is left undone.
        int expected = queued;
        if (state->stage.compare_exchange_strong(expected, dropped))
            return {};
        if (answer.wait_for(runLimit) != std::future_status::ready)
            return {std::nullopt, true};
    }
    return {answer.get(), true};
}

void X11Pasteboard::run()
{
    for (;;) {
        runJobs();
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        // Jobs get their turn between batches; the poll below waits only once every event is handled.
        const bool moreAnswers = m_connection->dispatchPending(X11SelectionConnection::eventBatch);
        const bool moreRequests = m_requests->dispatchPending(X11SelectionConnection::eventBatch);
        m_owner->dropStalledTransfers();
        xcb_flush(m_connection->xcb());
        xcb_flush(m_requests->xcb());
        if (moreAnswers || moreRequests)
            continue;
        // A broken connection is not watched any more; jobs then answer with failures.
        pollfd fds[3] = {{m_wakeFd, POLLIN, 0},
                         {m_connection->broken() ? -1 : m_connection->fileDescriptor(), POLLIN, 0},
                         {m_requests->broken() ? -1 : m_requests->fileDescriptor(), POLLIN, 0}};
        ::poll(fds, 3, m_owner->hasTransfers() ? 1000 : -1);
        uint64_t wakes = 0;
        [[maybe_unused]] auto read = ::read(m_wakeFd, &wakes, sizeof wakes);
    }
}

void X11Pasteboard::runJobs()
{
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

std::optional<qint64> X11Pasteboard::changeCount()
{
    // Counted up to a round trip, so that no change the server made before the question is missing.
    auto count = call<std::optional<qint64>>(
        [this]() -> std::optional<qint64> {
            if (!m_connection->sync())
                return std::nullopt;
            return m_connection->selectionChanges();
        },
        roundTripLimit);
    return count.value.value_or(std::nullopt);
}

QCoro::Task<std::optional<QList<Pasteboard::ItemReading>>> X11Pasteboard::readItems()
{
    using Call = ServiceCall<std::optional<QList<ItemReading>>>;
    auto state = std::make_shared<Call::State>();
    state->job = [this] { return read(); };
    const auto answer = co_await Call{[this](std::function<void()> job) { post(std::move(job)); },
                                      std::chrono::duration_cast<std::chrono::milliseconds>(readCallLimit), state};
    co_return answer.value_or(std::nullopt);
}

std::optional<QList<Pasteboard::ItemReading>> X11Pasteboard::read()
{
    if (!m_connection->sync())
        return std::nullopt;
    const auto owner = m_connection->selectionOwner(m_connection->selection());
    if (!owner)
        return std::nullopt;
    std::optional<QList<ItemReading>> items;
    if (*owner == XCB_WINDOW_NONE) {
        items.emplace();
    } else if (*owner == m_owner->window()) {
        // Asking ourselves through the server would wait on this very thread: copy the table.
        if (const auto& contents = m_owner->contents()) {
            ItemReading item;
            for (const PasteboardItem::Flavor& flavor : contents->flavors())
                item.append({flavor.type, flavor});
            items.emplace({item});
        }
    } else if (auto item = m_reader->read(Clock::now() + readLimit)) {
        items.emplace({*item});
    }
    // Owner changes up to now are counted before the caller compares change counts.
    m_connection->sync();
    return items;
}

Pasteboard::Write X11Pasteboard::writeItems(const QList<PasteboardItem>& items)
{
    const auto answer = call<Write>([this, items] { return write(items); }, writeRunLimit);
    if (answer.value)
        return *answer.value;
    // A write that never started changed nothing; one that did may still land.
    return {answer.started ? Write::Outcome::unconfirmed : Write::Outcome::failed};
}

Pasteboard::Write X11Pasteboard::write(const QList<PasteboardItem>& items)
{
    const auto deadline = Clock::now() + writeLimit;
    const Write::Outcome outcome = items.isEmpty() ? m_owner->clear(deadline) : m_owner->take(mergedItem(items), deadline);
    // A confirmed write has been counted with the notice that confirmed it.
    return {outcome, outcome == Write::Outcome::written ? m_connection->selectionChanges() : 0};
}

std::optional<bool> X11Pasteboard::ownsContents()
{
    auto owns = call<std::optional<bool>>(
        [this]() -> std::optional<bool> {
            if (!m_owner->owns())
                return false;
            // Another client taking the selection is told on the connection of requests, which a flood may
            // hold up; the server's own answer is current.
            const auto owner = m_connection->selectionOwner(m_connection->selection());
            if (!owner)
                return std::nullopt;
            return *owner == m_owner->window();
        },
        roundTripLimit);
    return owns.value.value_or(std::nullopt);
}

std::optional<quint64> X11Pasteboard::conversionsServedTo(qint64 processID)
{
    return call<std::optional<quint64>>([this, processID] { return m_owner->servedTo(processID); }, roundTripLimit)
        .value.value_or(std::nullopt);
}

PasteboardItem X11Pasteboard::mergedItem(const QList<PasteboardItem>& items)
{
    PasteboardItem merged;
    for (const PasteboardItem& item : items) {
        for (const PasteboardItem::Flavor& flavor : item.flavors())
            merged.addFlavor(flavor);
    }
    if (merged.flavor(PasteboardItem::transientType) && !merged.flavor(PasteboardItem::passwordManagerHintType))
        merged.setData(QByteArrayLiteral("secret"), PasteboardItem::passwordManagerHintType);
    return merged;
}

} // namespace murvel
