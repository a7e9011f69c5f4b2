#include "platform/x11/X11SelectionBudget.h"

#include <algorithm>

namespace murvel {

X11SelectionBudget::Verdict X11SelectionBudget::take(uint32_t client, Clock::time_point now)
{
    auto [entry, added] = m_clients.try_emplace(client, Allowance{burst, now});
    Allowance& allowance = entry->second;
    const double elapsed = std::chrono::duration<double>(now - allowance.counted).count();
    allowance.left = std::min(burst, allowance.left + std::max(elapsed, 0.0) * perSecond);
    allowance.counted = now;
    if (allowance.left <= -refusals)
        return Verdict::ignore;
    allowance.left -= 1;
    return allowance.left >= 0 ? Verdict::serve : Verdict::refuse;
}

} // namespace murvel
