#include "platform/x11/X11SelectionBudget.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Clock = X11SelectionBudget::Clock;
using Verdict = X11SelectionBudget::Verdict;

struct Verdicts {
    int served = 0;
    int refused = 0;
    int ignored = 0;
    bool operator==(const Verdicts&) const = default;
};
void PrintTo(const Verdicts& v, std::ostream* out)
{
    *out << v.served << " served, " << v.refused << " refused, " << v.ignored << " ignored";
}

// What `count` requests of the client in a row at `at` are answered.
Verdicts ask(X11SelectionBudget& budget, uint32_t client, Clock::time_point at, int count)
{
    Verdicts verdicts;
    for (int i = 0; i < count; ++i) {
        switch (budget.take(client, at)) {
        case Verdict::serve: ++verdicts.served; break;
        case Verdict::refuse: ++verdicts.refused; break;
        case Verdict::ignore: ++verdicts.ignored; break;
        }
    }
    return verdicts;
}

TEST(X11SelectionBudget, AClientIsServedABurstAndTheSteadyRateThenRefusedThenIgnored)
{
    constexpr int burst = int(X11SelectionBudget::burst);
    constexpr int refusals = int(X11SelectionBudget::refusals);
    constexpr int perSecond = int(X11SelectionBudget::perSecond);
    X11SelectionBudget budget;
    const Clock::time_point start{};
    EXPECT_EQ(ask(budget, 1, start, burst + refusals + 100), (Verdicts{burst, refusals, 100}));
    // A quarter of a second earns requests that first pay back the refusals.
    EXPECT_EQ(ask(budget, 1, start + 250ms, perSecond), (Verdicts{0, perSecond / 4, perSecond * 3 / 4}));
    // A pause long enough restores the burst, and no more.
    EXPECT_EQ(ask(budget, 1, start + 1h, burst + 10), (Verdicts{burst, 10, 0}));
}

TEST(X11SelectionBudget, AFloodingClientLeavesOthersTheirWholeBudget)
{
    X11SelectionBudget budget;
    const Clock::time_point start{};
    ask(budget, 1, start, 100000);
    EXPECT_EQ(ask(budget, 2, start, int(X11SelectionBudget::burst)), (Verdicts{int(X11SelectionBudget::burst), 0, 0}));
}

} // namespace
} // namespace murvel::test
