#pragma once

#include <atomic>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace murvel {

// Coroutines of this application run on the GUI thread only. Anything that wakes one up, from any
// thread, posts the resumption to the GUI thread's event loop instead of resuming inline.
void postToMainThread(std::function<void()> work);
void resumeOnMainThread(std::coroutine_handle<> handle);
// Runs `work` on the GUI thread once `delay` has passed (real time: for bounds on other threads and peers).
void postToMainThreadAfter(std::chrono::milliseconds delay, std::function<void()> work);

// Work posted by the two functions above and not yet run; tests use it to let the loop settle.
int pendingMainThreadWork();

namespace detail {

// One suspended coroutine, woken at most once by whichever source fires first (a timer, a stop
// request, a value arriving). The reason it was woken is kept for the awaiter to read.
class Wakeup {
public:
    explicit Wakeup(std::coroutine_handle<> handle) : m_handle(handle) {}

    // Returns false when another source already woke the coroutine.
    bool fire(int reason)
    {
        int expected = 0;
        if (!m_reason.compare_exchange_strong(expected, reason))
            return false;
        resumeOnMainThread(m_handle);
        return true;
    }
    int reason() const { return m_reason.load(); }

private:
    std::coroutine_handle<> m_handle;
    std::atomic<int> m_reason{0};
};

using WakeupPtr = std::shared_ptr<Wakeup>;

} // namespace detail
} // namespace murvel
