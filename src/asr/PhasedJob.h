#pragma once

#include "asr/ThreadPool.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace murvel::asr {

// Work in phases run as one job of a thread pool: a task of a phase starts only once every task
// of the phases before it has finished. A decode step has a few hundred short phases; handing
// each to the pool on its own left the threads idle between them. A thread that takes a task
// before the phase ahead is done may get it ready while it waits (ask memory for its weights).
// A phase may close with a short step of its own, run by whichever thread finishes its last task:
// one wait for the phase instead of two, where a phase of one task used to follow.
class PhasedJob {
public:
    using Task = std::function<void(std::size_t task)>;
    // Called with step 0, 1, 2, … while the task waits; false when there is nothing more to do.
    using Prepare = std::function<bool(std::size_t task, int step)>;
    using Close = std::function<void()>;

    void add(std::size_t count, Task run, Prepare prepare = {}, Close close = {});
    // Runs every phase in order; rethrows the first exception a task threw, after the others ran.
    void run(ThreadPool& pool);

private:
    struct Phase {
        std::size_t count;
        Task run;
        Prepare prepare;
        Close close;
        std::unique_ptr<std::atomic<std::size_t>> finished;
        // Set once every task has finished and the closing step has run.
        std::unique_ptr<std::atomic<bool>> closed;
    };

    // Counts a finished task; the last one closes the phase.
    static void finishTask(Phase& phase, std::exception_ptr& error);

    void runTask(std::size_t index);
    void awaitPhase(std::size_t phase, std::size_t task);

    std::vector<Phase> phases_;
    // Phase of each task, in the order the pool hands tasks out.
    std::vector<uint32_t> phaseOf_;
    std::vector<std::size_t> firstTask_;
};

} // namespace murvel::asr
