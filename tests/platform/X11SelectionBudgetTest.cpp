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

// 64 clients, each asking 1,900 times a second, within its own budget: together they are answered at the total
// rate, while a client asking a few times, as a pasting application does, is answered every time.
TEST(X11SelectionBudget, ManyClientsWithinTheirBudgetsAreBoundTogetherAndAQuietClientIsStillAnswered)
{
    constexpr int clients = 64;
    constexpr auto seconds = 3;
    X11SelectionBudget budget;
    const Clock::time_point start{};
    Verdicts flood;
    Verdicts quiet;
    for (auto at = 0ms; at < std::chrono::seconds(seconds); at += 10ms) {
        for (uint32_t client = 1; client <= clients; ++client) {
            const Verdicts step = ask(budget, client, start + at, 19);
            flood.served += step.served;
            flood.refused += step.refused;
            flood.ignored += step.ignored;
        }
        if (at.count() % 500 == 0) {
            const Verdicts reads = ask(budget, 1000, start + at, 4);
            quiet.served += reads.served;
            quiet.refused += reads.refused;
            quiet.ignored += reads.ignored;
        }
    }
    EXPECT_EQ(flood.refused, 0) << "each client is within its own budget";
    EXPECT_LE(flood.served, int(X11SelectionBudget::totalBurst + X11SelectionBudget::totalPerSecond * seconds));
    EXPECT_GT(flood.ignored, 0);
    EXPECT_EQ(quiet, (Verdicts{4 * 2 * seconds, 0, 0}));
}

} // namespace
} // namespace murvel::test
