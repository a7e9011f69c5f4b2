#pragma once

#include "common/Clock.h"

#include <vector>

namespace murvel::test {

// A clock that moves only when the test says so. Sleepers due within an advance wake in the order
// of their deadlines, each running (and perhaps sleeping again) before the next is woken.
class FakeClock final : public Clock {
public:
    Duration now() const override { return m_now; }

    void advance(Duration by);
    // Sleeps still waiting for their deadline.
    int sleeperCount() const;

protected:
    void schedule(Duration duration, detail::WakeupPtr wakeup) override;

private:
    struct Sleeper {
        Duration deadline;
        long order;
        detail::WakeupPtr wakeup;
    };

    Duration m_now{std::chrono::seconds(1000)};
    long m_nextOrder = 0;
    std::vector<Sleeper> m_sleepers;
};

} // namespace murvel::test
