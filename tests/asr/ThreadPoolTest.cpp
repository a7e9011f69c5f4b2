#include "asr/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace murvel::asr {
namespace {

// Back-to-back jobs of every size, as a decode step issues them: a worker that wakes late for one
// job must neither run a task of the next twice nor skip one.
TEST(ThreadPoolTest, EveryTaskOfEveryJobRunsExactlyOnce)
{
    ThreadPool pool(4);
    std::vector<std::atomic<int>> runs(1000);
    for (int job = 0; job < 3000; ++job) {
        const std::size_t count = job % 100 == 99 ? runs.size() : std::size_t(job % 65);
        for (auto& r : runs)
            r.store(0, std::memory_order_relaxed);
        pool.run(count, [&](std::size_t i) { runs[i].fetch_add(1, std::memory_order_relaxed); });
        for (std::size_t i = 0; i < runs.size(); ++i)
            ASSERT_EQ(runs[i].load(), i < count ? 1 : 0) << "job " << job << ", task " << i;
    }
}

TEST(ThreadPoolTest, AThrownTaskIsRethrownOnceTheOthersFinish)
{
    ThreadPool pool(4);
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.run(40,
                          [&](std::size_t i) {
                              if (i % 10 == 3)
                                  throw std::runtime_error("task failed");
                              finished.fetch_add(1);
                          }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 36);
    // The pool is usable afterwards, and the old error does not come back.
    std::atomic<int> later{0};
    pool.run(10, [&](std::size_t) { later.fetch_add(1); });
    EXPECT_EQ(later.load(), 10);
}

TEST(ThreadPoolTest, CallersOnSeveralThreadsTakeTurns)
{
    ThreadPool pool(3);
    std::atomic<long> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c)
        callers.emplace_back([&] {
            for (int job = 0; job < 300; ++job)
                pool.run(17, [&](std::size_t i) { total.fetch_add(long(i)); });
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(total.load(), 3L * 300 * (16 * 17 / 2));
}

TEST(ThreadPoolTest, APoolOfOneRunsOnTheCaller)
{
    ThreadPool pool(1);
    EXPECT_EQ(pool.size(), 1u);
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    pool.run(5, [&](std::size_t) { elsewhere |= std::this_thread::get_id() != caller; });
    EXPECT_FALSE(elsewhere);
}

} // namespace
} // namespace murvel::asr
