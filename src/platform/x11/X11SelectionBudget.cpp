#include "platform/x11/X11SelectionBudget.h"

#include <algorithm>
#include <cmath>

namespace murvel {

namespace {

using Clock = X11SelectionBudget::Clock;

// How long ago one request still counts fully towards a client's recent requests.
constexpr double recentSeconds = 1;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::max(std::chrono::duration<double>(to - from).count(), 0.0);
}

} // namespace

X11SelectionBudget::Verdict X11SelectionBudget::take(uint32_t client, Clock::time_point now)
{
    auto [entry, added] = m_clients.try_emplace(client, Allowance{burst, 0, now});
    Allowance& allowance = entry->second;
    const Verdict own = ownVerdict(allowance, now);
    if (own == Verdict::ignore)
        return own;
    // An answer past the total goes to a quiet client only.
    if (!takeFromTotal(now) && allowance.recent > quietRequests)
        return Verdict::ignore;
    return own;
}

X11SelectionBudget::Verdict X11SelectionBudget::ownVerdict(Allowance& allowance, Clock::time_point now)
{
    const double elapsed = secondsBetween(allowance.counted, now);
    allowance.left = std::min(burst, allowance.left + elapsed * perSecond);
    allowance.recent = allowance.recent * std::exp(-elapsed / recentSeconds) + 1;
    allowance.counted = now;
    if (allowance.left <= -refusals)
        return Verdict::ignore;
    allowance.left -= 1;
    return allowance.left >= 0 ? Verdict::serve : Verdict::refuse;
}

bool X11SelectionBudget::takeFromTotal(Clock::time_point now)
{
    m_totalLeft = std::min(totalBurst, m_totalLeft + secondsBetween(m_totalCounted, now) * totalPerSecond);
    m_totalCounted = now;
    if (m_totalLeft < 1)
        return false;
    m_totalLeft -= 1;
    return true;
}

} // namespace murvel
