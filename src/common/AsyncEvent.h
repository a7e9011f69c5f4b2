#pragma once

#include "common/MainThread.h"

#include <mutex>
#include <vector>

namespace murvel {

// A one-way gate that any number of coroutines may wait for; once set it stays set.
class AsyncEvent {
public:
    void set()
    {
        std::vector<std::coroutine_handle<>> waiters;
        {
            std::lock_guard lock(m_mutex);
            if (m_set)
                return;
            m_set = true;
            waiters.swap(m_waiters);
        }
        for (auto handle : waiters)
            resumeOnMainThread(handle);
    }

    bool isSet() const
    {
        std::lock_guard lock(m_mutex);
        return m_set;
    }

    auto wait()
    {
        struct Awaiter {
            AsyncEvent& event;
            bool await_ready() const { return event.isSet(); }
            bool await_suspend(std::coroutine_handle<> handle)
            {
                std::lock_guard lock(event.m_mutex);
                if (event.m_set)
                    return false;
                event.m_waiters.push_back(handle);
                return true;
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    mutable std::mutex m_mutex;
    bool m_set = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace murvel
