#pragma once

#include "common/ChannelCore.h"

namespace murvel {

// Channel that keeps only the newest value not yet received (progress, live updates). A value
// sent before close is still delivered.
template <typename T>
class LatestValue {
public:
    bool send(T value)
    {
        return m_core.update([&](Slot& slot) { slot.value = std::move(value); });
    }
    void close() { m_core.close(); }
    bool isClosed() const { return m_core.isClosed(); }
    auto receive(std::stop_token stop) { return m_core.next(std::move(stop)); }

private:
    struct Slot {
        std::optional<T> value;
        bool hasValue() const { return value.has_value(); }
        T take()
        {
            T taken = std::move(*value);
            value.reset();
            return taken;
        }
    };
    detail::ChannelCore<Slot, T> m_core;
};

} // namespace murvel
