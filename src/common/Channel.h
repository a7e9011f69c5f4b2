#pragma once

#include "common/ChannelCore.h"

#include <deque>

namespace murvel {

// Unbounded first-in first-out channel with one consumer. Any thread may send; the consumer is a
// coroutine on the GUI thread. Values sent before close are still delivered.
template <typename T>
class Channel {
public:
    bool send(T value)
    {
        return m_core.update([&](Queue& queue) { queue.items.push_back(std::move(value)); });
    }
    void close() { m_core.close(); }
    bool isClosed() const { return m_core.isClosed(); }
    auto receive(std::stop_token stop) { return m_core.next(std::move(stop)); }

private:
    struct Queue {
        std::deque<T> items;
        bool hasValue() const { return !items.empty(); }
        T take()
        {
            T value = std::move(items.front());
            items.pop_front();
            return value;
        }
    };
    detail::ChannelCore<Queue, T> m_core;
};

} // namespace murvel
