#pragma once

#include "common/MainThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace murvel {

// The private thread of an actor: jobs run there one at a time, in the order given, and the
// coroutine that awaits a job resumes on the GUI thread with its result or its exception.
class SerialExecutor {
public:
    // For a thread that also serves an event loop: while no job waits, the thread runs `wait`, which
    // handles what comes in and returns once `wake` (called from any thread, also before `wait` begins) or
    // an event ends it.
    struct IdleLoop {
        std::function<void()> wait;
        std::function<void()> wake;
    };

    SerialExecutor();
    explicit SerialExecutor(IdleLoop idle);
    ~SerialExecutor(); // finishes the queued jobs, then joins
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues a job whose result nobody awaits.
    void post(std::function<void()> job);

    bool isCurrentThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // co_await executor.run(fn): fn() runs on the executor's thread.
    template <typename F>
    auto run(F fn)
    {
        using R = std::invoke_result_t<F>;
        struct State {
            F fn;
            std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
            std::exception_ptr error;
        };
        // Copies share one state: the coroutine library may copy an awaiter before awaiting it.
        struct Awaiter {
            SerialExecutor* executor;
            std::shared_ptr<State> state;

            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                executor->post([state = state, handle] {
                    try {
                        if constexpr (std::is_void_v<R>)
                            state->fn();
                        else
                            state->result.emplace(state->fn());
                    } catch (...) {
                        state->error = std::current_exception();
                    }
                    resumeOnMainThread(handle);
                });
            }
            R await_resume()
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<R>)
                    return std::move(*state->result);
            }
        };
        return Awaiter{this, std::make_shared<State>(State{std::move(fn), {}, nullptr})};
    }

    // co_await executor.runWithin(limit, fn): as run, but the coroutine resumes with nothing once `limit` has
    // passed without an answer (the thread is held up by a peer that does not answer). fn is dropped when its
    // turn comes after that: nobody waits for it, and the questions asked again behind it would pile up. Once
    // begun, it runs to its end and its result is dropped. fn must not throw.
    template <typename F>
    auto runWithin(std::chrono::milliseconds limit, F fn)
    {
        using R = std::invoke_result_t<F>;
        enum { answered = 1, timedOut = 2 };
        struct State {
            F fn;
            std::optional<R> result;
            detail::WakeupPtr wakeup;
        };
        struct Awaiter {
            SerialExecutor* executor;
            std::chrono::milliseconds limit;
            std::shared_ptr<State> state;

            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                state->wakeup = std::make_shared<detail::Wakeup>(handle);
                executor->post([state = state] {
                    if (state->wakeup->reason() == timedOut)
                        return;
                    state->result.emplace(state->fn());
                    state->wakeup->fire(answered);
                });
                postToMainThreadAfter(limit, [wakeup = state->wakeup] { wakeup->fire(timedOut); });
            }
            std::optional<R> await_resume()
            {
                if (state->wakeup->reason() != answered)
                    return std::nullopt;
                return std::move(state->result);
            }
        };
        return Awaiter{this, limit, std::make_shared<State>(State{std::move(fn), std::nullopt, nullptr})};
    }

private:
    void loop();
    std::optional<std::function<void()>> nextJob();

    std::optional<IdleLoop> m_idle;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace murvel
