#pragma once

#include "common/ChannelCore.h"

#include <QCoro/QCoroTask>

namespace murvel {

// One bit of news: any number of signals before the consumer looks count as one.
class WakeSignal {
public:
    bool signal()
    {
        return m_core.update([](Bit& bit) { bit.raised = true; });
    }
    void close() { m_core.close(); }
    bool isClosed() const { return m_core.isClosed(); }

    // Awaits a signal: true for a signal, false once closed; throws Cancelled when stopped.
    QCoro::Task<bool> wait(std::stop_token stop) { co_return (co_await m_core.next(std::move(stop))).has_value(); }

private:
    struct Bit {
        bool raised = false;
        bool hasValue() const { return raised; }
        bool take()
        {
            raised = false;
            return true;
        }
    };
    detail::ChannelCore<Bit, bool> m_core;
};

} // namespace murvel
