#include "asr/PhasedJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace murvel::asr {
namespace {

// Phases of every size, some of a single task, some closing with a step of their own, as a
// decode step has them: no task may start before every task of the phase ahead has finished and
// its closing step has run, that step runs once after all of its phase's tasks, and each task
// runs exactly once.
TEST(PhasedJobTest, EveryTaskRunsOnceAfterThePhaseAheadHasClosed)
{
    ThreadPool pool(4), alone(1);
    for (int round = 0; round < 200; ++round) {
        const int phases = 1 + round % 37;
        std::vector<std::vector<std::atomic<int>>> runs;
        for (int p = 0; p < phases; ++p)
            runs.emplace_back(std::size_t((p * 7 + round) % 13 + (p % 3 == 0 ? 0 : 1)));
        std::vector<std::atomic<int>> closes(static_cast<std::size_t>(phases));
        const auto closing = [&](int p) { return runs[p].size() > 0 && (p + round) % 2 == 0; };
        std::atomic<int> outOfOrder{0};
        PhasedJob job;
        for (int p = 0; p < phases; ++p) {
            PhasedJob::Close close;
            if (closing(p))
                close = [&, p] {
                    for (const auto& task : runs[p])
                        if (task.load() != 1)
                            outOfOrder.fetch_add(1);
                    closes[p].fetch_add(1);
                };
            job.add(
                runs[p].size(),
                [&, p](std::size_t task) {
                    if (p > 0) {
                        for (const auto& before : runs[p - 1])
                            if (before.load() != 1)
                                outOfOrder.fetch_add(1);
                        if (closing(p - 1) && closes[p - 1].load() != 1)
                            outOfOrder.fetch_add(1);
                    }
                    runs[p][task].fetch_add(1);
                },
                {}, close);
        }
        job.run(round % 10 == 9 ? alone : pool);
        ASSERT_EQ(outOfOrder.load(), 0) << "round " << round;
        for (int p = 0; p < phases; ++p) {
            ASSERT_EQ(closes[p].load(), closing(p) ? 1 : 0) << "round " << round << ", phase " << p;
            for (std::size_t t = 0; t < runs[p].size(); ++t)
                ASSERT_EQ(runs[p][t].load(), 1) << "round " << round << ", phase " << p << ", task " << t;
        }
    }
}

// A task waiting for the phase ahead gets itself ready in steps, and runs even if it never
// finishes getting ready.
TEST(PhasedJobTest, AWaitingTaskPreparesInStepsAndStillRuns)
{
    ThreadPool pool(3);
    std::atomic<bool> slowDone{false};
    std::atomic<int> ran{0}, badSteps{0};
    std::vector<std::atomic<int>> lastStep(6);
    for (auto& step : lastStep)
        step.store(-1);
    PhasedJob job;
    job.add(1, [&](std::size_t) {
        while (ran.load() == 0 && lastStep[0].load() < 3)
            std::this_thread::yield();
        slowDone.store(true);
    });
    job.add(
        6, [&](std::size_t) { ran.fetch_add(slowDone.load() ? 1 : 100); },
        [&](std::size_t task, int step) {
            if (step != lastStep[task].load() + 1)
                badSteps.fetch_add(1);
            lastStep[task].store(step);
            return true; // never done: only the phase ahead finishing ends the wait
        });
    job.run(pool);
    EXPECT_EQ(ran.load(), 6);
    EXPECT_EQ(badSteps.load(), 0);
    EXPECT_GE(lastStep[0].load(), 0) << "the first waiting task never got ready";
}

TEST(PhasedJobTest, AThrownTaskIsRethrownAndLaterPhasesDoNotHang)
{
    ThreadPool pool(4);
    std::atomic<int> later{0};
    PhasedJob job;
    job.add(8, [](std::size_t task) {
        if (task == 5)
            throw std::runtime_error("task failed");
    });
    job.add(0, [](std::size_t) { FAIL() << "an empty phase ran"; });
    job.add(5, [&](std::size_t) { later.fetch_add(1); }, {}, [] { throw std::runtime_error("closing failed"); });
    job.add(3, [&](std::size_t) { later.fetch_add(1); });
    EXPECT_THROW(job.run(pool), std::runtime_error);
    EXPECT_EQ(later.load(), 8);
}

} // namespace
} // namespace murvel::asr
