#pragma once

#include "common/Cancelled.h"
#include "common/MainThread.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace murvel::detail {

// What the three channels share: a lock, a closed flag and the one consumer waiting for news.
// `Storage` says whether something is ready and hands it out:
//   bool hasValue() const; T take();
template <typename Storage, typename T>
class ChannelCore {
public:
    // Runs `change` on the storage under the lock and wakes the consumer. False once closed.
    template <typename Change>
    bool update(Change&& change)
    {
        WakeupPtr waiter;
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return false;
            change(m_storage);
            waiter = std::move(m_waiter);
        }
        if (waiter)
            waiter->fire(Arrived);
        return true;
    }

    void close()
    {
        WakeupPtr waiter;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            waiter = std::move(m_waiter);
        }
        if (waiter)
            waiter->fire(Arrived);
    }

    bool isClosed() const
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

    // Awaits the next value: nullopt once closed with nothing left; throws Cancelled when stopped.
    auto next(std::stop_token stop)
    {
        struct StopFire {
            WakeupPtr wakeup;
            void operator()() const { wakeup->fire(Stopped); }
        };
        struct State {
            explicit State(std::stop_token token) : stop(std::move(token)) {}
            std::stop_token stop;
            std::optional<T> ready;
            WakeupPtr wakeup;
            std::optional<std::stop_callback<StopFire>> onStop;
        };
        // Copies share one state: the coroutine library may copy an awaiter before awaiting it.
        struct Awaiter {
            ChannelCore* core;
            std::shared_ptr<State> state;

            bool await_ready()
            {
                throwIfCancelled(state->stop);
                std::lock_guard lock(core->m_mutex);
                return core->takeLocked(state->ready);
            }
            bool await_suspend(std::coroutine_handle<> handle)
            {
                {
                    std::lock_guard lock(core->m_mutex);
                    if (core->takeLocked(state->ready))
                        return false;
                    state->wakeup = std::make_shared<Wakeup>(handle);
                    core->m_waiter = state->wakeup;
                }
                state->onStop.emplace(state->stop, StopFire{state->wakeup});
                return true;
            }
            std::optional<T> await_resume()
            {
                if (!state->wakeup)
                    return std::move(state->ready);
                state->onStop.reset();
                std::lock_guard lock(core->m_mutex);
                if (state->wakeup->reason() == Stopped) {
                    if (core->m_waiter == state->wakeup)
                        core->m_waiter.reset();
                    throw Cancelled{};
                }
                core->takeLocked(state->ready);
                return std::move(state->ready);
            }
        };
        return Awaiter{this, std::make_shared<State>(std::move(stop))};
    }

private:
    enum { Arrived = 1, Stopped = 2 };

    // True when the consumer need not wait: a value was taken, or the channel is closed and empty.
    bool takeLocked(std::optional<T>& out)
    {
        if (m_storage.hasValue()) {
            out.emplace(m_storage.take());
            return true;
        }
        return m_closed;
    }

    mutable std::mutex m_mutex;
    Storage m_storage;
    bool m_closed = false;
    WakeupPtr m_waiter;
};

} // namespace murvel::detail
