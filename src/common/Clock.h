#pragma once

#include "common/MainThread.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>
#include <stop_token>

namespace murvel {

// A monotonic clock to read and to sleep on. Every wait of the system goes through one, so tests
// replace it with a clock they advance by hand.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    // Time since an arbitrary origin; never goes back.
    virtual Duration now() const = 0;

    // The three ways a sleep can meet cancellation:
    // throws Cancelled,
    QCoro::Task<> sleep(Duration duration, std::stop_token stop);
    // ends early and answers false,
    QCoro::Task<bool> sleepUnlessStopped(Duration duration, std::stop_token stop);
    // or pays no attention to it.
    QCoro::Task<> sleepIgnoringStop(Duration duration);

    static double seconds(Duration duration) { return std::chrono::duration<double>(duration).count(); }

protected:
    enum WakeReason { Elapsed = 1, Stopped = 2 };

    // Fires `wakeup` with Elapsed once `duration` has passed.
    virtual void schedule(Duration duration, detail::WakeupPtr wakeup) = 0;

private:
    class SleepAwaiter;
};

} // namespace murvel
