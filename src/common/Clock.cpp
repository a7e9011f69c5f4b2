#include "common/Clock.h"

#include "common/Cancelled.h"

#include <memory>

namespace murvel {

// Copyable on purpose: the coroutine library may copy an awaiter before awaiting it, so every copy
// shares one state.
class Clock::SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, Duration duration, std::stop_token stop)
        : m_clock(&clock), m_duration(duration), m_state(std::make_shared<State>(std::move(stop)))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state->wakeup = std::make_shared<detail::Wakeup>(handle);
        m_clock->schedule(m_duration, m_state->wakeup);
        if (m_state->stop.stop_possible())
            m_state->onStop.emplace(m_state->stop, StopFire{m_state->wakeup});
    }

    // True when the whole duration passed.
    bool await_resume() const noexcept
    {
        m_state->onStop.reset();
        return m_state->wakeup->reason() == Elapsed;
    }

private:
    struct StopFire {
        detail::WakeupPtr wakeup;
        void operator()() const { wakeup->fire(Stopped); }
    };
    struct State {
        explicit State(std::stop_token token) : stop(std::move(token)) {}
        std::stop_token stop;
        detail::WakeupPtr wakeup;
        std::optional<std::stop_callback<StopFire>> onStop;
    };

    Clock* m_clock;
    Duration m_duration;
    std::shared_ptr<State> m_state;
};

QCoro::Task<> Clock::sleep(Duration duration, std::stop_token stop)
{
    SleepAwaiter awaiter(*this, duration, std::move(stop));
    if (!co_await awaiter)
        throw Cancelled{};
}

QCoro::Task<bool> Clock::sleepUnlessStopped(Duration duration, std::stop_token stop)
{
    SleepAwaiter awaiter(*this, duration, std::move(stop));
    co_return co_await awaiter;
}

QCoro::Task<> Clock::sleepIgnoringStop(Duration duration)
{
    SleepAwaiter awaiter(*this, duration, std::stop_token{});
    co_await awaiter;
}

} // namespace murvel
