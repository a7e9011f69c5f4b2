#include "common/Cancelled.h"
#include "common/SerialExecutor.h"
#include "common/TaskHandle.h"
#include "fakes/FakeClock.h"
#include "support/EventLoop.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

TEST(TaskHandle, StartsOnTheNextTurnOfTheEventLoop)
{
    QObject owner;
    bool ran = false;
    auto handle = TaskHandle::start(&owner, [&](std::stop_token) -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    EXPECT_FALSE(ran);
    settle();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(handle.isFinished());
}

TEST(TaskHandle, CancelEndsTheTaskQuietlyAndWakesEveryWaiter)
{
    QObject owner;
    FakeClock clock;
    bool reachedEnd = false;
    auto handle = TaskHandle::start(&owner, [&](std::stop_token stop) -> QCoro::Task<> {
        co_await clock.sleep(10s, stop);
        reachedEnd = true;
    });
    int waitersWoken = 0;
    auto waiter = [&]() -> QCoro::Task<> {
        co_await handle.finished();
        ++waitersWoken;
    };
    settle();
    waiter();
    waiter();
    handle.cancel();
    settle();
    EXPECT_TRUE(handle.isFinished());
    EXPECT_FALSE(reachedEnd);
    EXPECT_EQ(waitersWoken, 2);
}

TEST(TaskHandle, CancelBeforeTheFirstTurnNeverRunsTheBody)
{
    QObject owner;
    bool ran = false;
    auto handle = TaskHandle::start(&owner, [&](std::stop_token) -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    handle.cancel();
    settle();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(handle.isFinished());
}

TEST(TaskHandle, DestroyingTheOwnerStopsTheTask)
{
    FakeClock clock;
    auto owner = std::make_unique<QObject>();
    std::string end;
    auto handle = TaskHandle::start(owner.get(), [&](std::stop_token stop) -> QCoro::Task<> {
        end = co_await clock.sleepUnlessStopped(10s, stop) ? "elapsed" : "stopped";
    });
    settle();
    owner.reset();
    settle();
    EXPECT_EQ(end, "stopped");
}

TEST(TaskHandle, CancellationRacingCompletionFinishesOnce)
{
    QObject owner;
    SerialExecutor executor;
    for (int round = 0; round < 50; ++round) {
        int completions = 0;
        auto handle = TaskHandle::start(&owner, [&](std::stop_token stop) -> QCoro::Task<> {
            co_await executor.run([stop] { return stop.stop_requested(); });
            ++completions;
        });
        settle();
        executor.post([handle] { handle.cancel(); }); // stop arrives from another thread, at any moment
        ASSERT_TRUE(waitUntil([&] { return handle.isFinished(); }));
        EXPECT_LE(completions, 1);
    }
}

TEST(SerialExecutor, RunsJobsInOrderOffTheGuiThreadAndCarriesErrorsBack)
{
    SerialExecutor executor;
    std::vector<int> order;
    std::string error;
    bool offGuiThread = false;
    auto task = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 3; ++i)
            order.push_back(co_await executor.run([&, i] {
                offGuiThread = executor.isCurrentThread();
                return i;
            }));
        try {
            co_await executor.run([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    };
    task();
    ASSERT_TRUE(waitUntil([&] { return !error.empty(); }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(offGuiThread);
    EXPECT_EQ(error, "boom");
}

// An application that answers each question only after its asker gave up: the questions asked again pile up
// behind the one under way, and would hold up every later one.
TEST(SerialExecutor, AQuestionWhoseAskerGaveUpNeverRuns)
{
    SerialExecutor executor;
    std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;
    executor.post([&] {
        std::unique_lock lock(mutex);
        releasedChanged.wait(lock, [&] { return released; });
    });

    std::atomic<int> ran{0};
    std::vector<std::optional<int>> answers;
    auto ask = [&](int question, std::chrono::milliseconds limit) -> QCoro::Task<> {
        answers.push_back(co_await executor.runWithin(limit, [&ran, question] {
            ++ran;
            return question;
        }));
    };
    for (int question = 0; question < 3; ++question)
        ask(question, 1ms);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, (std::vector<std::optional<int>>(3)));

    {
        std::lock_guard lock(mutex);
        released = true;
    }
    releasedChanged.notify_one();
    ask(3, 60s);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 4; }, 60s));
    EXPECT_EQ(answers.back(), 3);
    EXPECT_EQ(ran, 1) << "the questions given up on were dropped";
}

// A thread that also serves an event loop waits in that loop while it has no job, and each job posted
// brings it out of the loop at once.
TEST(SerialExecutor, ServesItsEventLoopWhileIdleAndLeavesItForEachJob)
{
    std::mutex mutex;
    std::condition_variable woken;
    bool wakeup = false;
    std::atomic<int> waits{0};
    SerialExecutor executor({
        .wait =
            [&] {
                ++waits;
                std::unique_lock lock(mutex);
                woken.wait(lock, [&] { return wakeup; });
                wakeup = false;
            },
        .wake =
            [&] {
                {
                    std::lock_guard lock(mutex);
                    wakeup = true;
                }
                woken.notify_one();
            },
    });
    ASSERT_TRUE(waitUntil([&] { return waits >= 1; })) << "idle, the thread serves its loop";

    std::vector<int> answers;
    auto ask = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 3; ++i)
            answers.push_back(co_await executor.run([i] { return i; }));
    };
    ask();
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; })) << "a job waited behind the loop";
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(waitUntil([&] { return waits >= 2; })) << "back in the loop after the jobs";
}

} // namespace
} // namespace murvel::test
