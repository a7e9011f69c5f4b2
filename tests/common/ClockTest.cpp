#include "common/Cancelled.h"
#include "common/SystemClock.h"
#include "fakes/FakeClock.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

enum class Outcome { pending, elapsed, endedEarly, cancelled };

QCoro::Task<> sleepThrowing(Clock& clock, Clock::Duration d, std::stop_token stop, Outcome& out)
{
    try {
        co_await clock.sleep(d, stop);
        out = Outcome::elapsed;
    } catch (const Cancelled&) {
        out = Outcome::cancelled;
    }
}

QCoro::Task<> sleepEndingEarly(Clock& clock, Clock::Duration d, std::stop_token stop, Outcome& out)
{
    out = co_await clock.sleepUnlessStopped(d, stop) ? Outcome::elapsed : Outcome::endedEarly;
}

QCoro::Task<> sleepIgnoring(Clock& clock, Clock::Duration d, Outcome& out)
{
    co_await clock.sleepIgnoringStop(d);
    out = Outcome::elapsed;
}

TEST(FakeClock, SleepEndsOnlyWhenAdvancedPastItsDeadline)
{
    FakeClock clock;
    Outcome outcome = Outcome::pending;
    sleepThrowing(clock, 500ms, {}, outcome);
    clock.advance(499ms);
    EXPECT_EQ(outcome, Outcome::pending);
    clock.advance(1ms);
    EXPECT_EQ(outcome, Outcome::elapsed);
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST(FakeClock, SleepersWakeInDeadlineOrderAndMaySleepAgainWithinOneAdvance)
{
    FakeClock clock;
    std::vector<std::pair<int, Clock::Duration>> woke;
    auto sleeper = [&](int id, Clock::Duration first, Clock::Duration second) -> QCoro::Task<> {
        co_await clock.sleep(first, {});
        woke.emplace_back(id, clock.now());
        co_await clock.sleep(second, {});
        woke.emplace_back(id, clock.now());
    };
    const auto start = clock.now();
    sleeper(1, 300ms, 300ms);
    sleeper(2, 100ms, 100ms);
    clock.advance(1s);
    std::vector<std::pair<int, Clock::Duration>> expected{
        {2, start + 100ms}, {2, start + 200ms}, {1, start + 300ms}, {1, start + 600ms}};
    EXPECT_EQ(woke, expected);
    EXPECT_EQ(clock.now(), start + 1s);
}

struct CancellationCase {
    const char* name;
    Outcome expected;
};

class SleepCancellation : public ::testing::TestWithParam<CancellationCase> {};

TEST_P(SleepCancellation, StopRequestMeetsTheChosenBehaviour)
{
    FakeClock clock;
    std::stop_source stop;
    Outcome outcome = Outcome::pending;
    const std::string name = GetParam().name;
    if (name == "throw")
        sleepThrowing(clock, 10s, stop.get_token(), outcome);
    else if (name == "end early")
        sleepEndingEarly(clock, 10s, stop.get_token(), outcome);
    else
        sleepIgnoring(clock, 10s, outcome);
    stop.request_stop();
    settle();
    if (GetParam().expected == Outcome::elapsed) {
        EXPECT_EQ(outcome, Outcome::pending);
        clock.advance(10s);
    }
    EXPECT_EQ(outcome, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Behaviours, SleepCancellation,
                         ::testing::Values(CancellationCase{"throw", Outcome::cancelled},
                                           CancellationCase{"end early", Outcome::endedEarly},
                                           CancellationCase{"ignore", Outcome::elapsed}),
                         [](const auto& info) { return std::string(info.param.name) == "end early" ? std::string("endEarly") : std::string(info.param.name); });

TEST(FakeClock, AlreadyStoppedTokenCancelsAtOnce)
{
    FakeClock clock;
    std::stop_source stop;
    stop.request_stop();
    Outcome outcome = Outcome::pending;
    sleepThrowing(clock, 1s, stop.get_token(), outcome);
    settle();
    EXPECT_EQ(outcome, Outcome::cancelled);
}

TEST(FakeClock, CancellationRacingTheDeadlineWakesExactlyOnce)
{
    FakeClock clock;
    std::stop_source stop;
    int wakes = 0;
    auto task = [&]() -> QCoro::Task<> {
        co_await clock.sleepUnlessStopped(1s, stop.get_token());
        ++wakes;
    };
    task();
    clock.advance(1s); // deadline fires first...
    stop.request_stop(); // ...so the late stop has nothing to wake
    settle();
    EXPECT_EQ(wakes, 1);
}

TEST(SystemClock, SleepsOnRealTimersAndReadsMonotonicTime)
{
    SystemClock clock;
    const auto before = clock.now();
    Outcome outcome = Outcome::pending;
    sleepThrowing(clock, 20ms, {}, outcome);
    ASSERT_TRUE(waitUntil([&] { return outcome != Outcome::pending; }));
    EXPECT_EQ(outcome, Outcome::elapsed);
    EXPECT_GE(clock.now() - before, 20ms);
}

} // namespace
} // namespace murvel::test
