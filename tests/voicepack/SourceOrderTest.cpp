#include "voicepack/ModelStore.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

TEST(SourceOrder, TimedSourcesComeFirstFastestFirstTiesInListOrder)
{
    using Times = std::vector<std::optional<Clock::Duration>>;
    struct Case {
        const char* name;
        Times times;
        std::vector<std::size_t> order;
    };
    const std::vector<Case> cases = {
        {"mirror faster", {300ms, 200ms}, {1, 0}},
        {"primary failed", {std::nullopt, 200ms}, {1, 0}},
        {"mirror failed", {200ms, std::nullopt}, {0, 1}},
        {"equal times", {200ms, 200ms}, {0, 1}},
        {"both failed", {std::nullopt, std::nullopt}, {0, 1}},
        {"three sources", {std::nullopt, 300ms, 100ms, std::nullopt}, {2, 1, 0, 3}},
        {"no sources", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelStore::orderByProbeTime(c.times), c.order);
    }
}

} // namespace
} // namespace murvel::test
