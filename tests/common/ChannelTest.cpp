#include "common/Cancelled.h"
#include "common/Channel.h"
#include "common/LatestValue.h"
#include "common/WakeSignal.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>
#include <thread>

namespace murvel::test {
namespace {

// Drains a channel into `seen`; records how the consumer ended.
template <typename C>
QCoro::Task<> drain(C& channel, std::stop_token stop, std::vector<int>& seen, std::string& end)
{
    try {
        while (auto value = co_await channel.receive(stop))
            seen.push_back(*value);
        end = "closed";
    } catch (const Cancelled&) {
        end = "cancelled";
    }
}

TEST(Channel, DeliversEverythingInOrderIncludingValuesSentBeforeClose)
{
    Channel<int> channel;
    std::vector<int> seen;
    std::string end;
    channel.send(1);
    drain(channel, {}, seen, end);
    channel.send(2);
    channel.send(3);
    channel.close();
    EXPECT_FALSE(channel.send(4));
    settle();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(end, "closed");
}

TEST(Channel, ValuesFromAnotherThreadArriveOnTheGuiThread)
{
    Channel<int> channel;
    std::vector<int> seen;
    std::string end;
    drain(channel, {}, seen, end);
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i)
            channel.send(i);
        channel.close();
    });
    ASSERT_TRUE(waitUntil([&] { return !end.empty(); }));
    producer.join();
    ASSERT_EQ(seen.size(), 1000u);
    EXPECT_EQ(seen.back(), 999);
}

TEST(Channel, StopWhileWaitingThrowsCancelledAndLeavesLaterValuesInPlace)
{
    Channel<int> channel;
    std::stop_source stop;
    std::vector<int> seen;
    std::string end;
    drain(channel, stop.get_token(), seen, end);
    stop.request_stop();
    settle();
    EXPECT_EQ(end, "cancelled");
    channel.send(7);
    std::string secondEnd;
    drain(channel, {}, seen, secondEnd);
    channel.close();
    settle();
    EXPECT_EQ(seen, std::vector<int>{7});
}

TEST(LatestValue, KeepsOnlyTheNewestPendingValue)
{
    LatestValue<int> updates;
    updates.send(1);
    updates.send(2);
    updates.send(3);
    updates.close();
    std::vector<int> seen;
    std::string end;
    drain(updates, {}, seen, end);
    settle();
    EXPECT_EQ(seen, std::vector<int>{3});
    EXPECT_EQ(end, "closed");
}

TEST(WakeSignal, ManySignalsBeforeTheWaitCountAsOneAndCloseAnswersFalse)
{
    WakeSignal wake;
    std::vector<bool> answers;
    auto waiter = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 2; ++i)
            answers.push_back(co_await wake.wait({}));
    };
    wake.signal();
    wake.signal();
    waiter();
    settle();
    wake.close();
    settle();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace murvel::test
