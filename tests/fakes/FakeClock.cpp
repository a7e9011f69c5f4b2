#include "fakes/FakeClock.h"

#include "support/EventLoop.h"

#include <algorithm>

namespace murvel::test {

void FakeClock::schedule(Duration duration, detail::WakeupPtr wakeup)
{
    m_sleepers.push_back({m_now + std::max(duration, Duration::zero()), m_nextOrder++, std::move(wakeup)});
}

int FakeClock::sleeperCount() const
{
    return int(std::count_if(m_sleepers.begin(), m_sleepers.end(),
                             [](const Sleeper& s) { return s.wakeup->reason() == 0; }));
}

void FakeClock::advance(Duration by)
{
    const Duration target = m_now + by;
    for (;;) {
        settle();
        std::erase_if(m_sleepers, [](const Sleeper& s) { return s.wakeup->reason() != 0; });
        auto due = std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper& a, const Sleeper& b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
        });
        if (due == m_sleepers.end() || due->deadline > target)
            break;
        m_now = std::max(m_now, due->deadline);
        auto wakeup = due->wakeup;
        m_sleepers.erase(due);
        wakeup->fire(Elapsed);
    }
    m_now = std::max(m_now, target); // a sleeper woken on the way may have moved the clock on itself
    settle();
}

} // namespace murvel::test
