#include "asr/PhasedJob.h"

#include "asr/SpinWait.h"

namespace murvel::asr {

void PhasedJob::add(std::size_t count, Task run, Prepare prepare)
{
    if (count == 0)
        return;
    firstTask_.push_back(phaseOf_.size());
    phaseOf_.insert(phaseOf_.end(), count, uint32_t(phases_.size()));
    phases_.push_back({count, std::move(run), std::move(prepare), std::make_unique<std::atomic<std::size_t>>(0)});
}

void PhasedJob::run(ThreadPool& pool)
{
    for (Phase& phase : phases_)
        phase.finished->store(0, std::memory_order_relaxed);
    // The pool hands tasks out in index order, so every task a thread waits for has already been
    // taken by a running thread: waiting can never close a cycle.
    pool.run(phaseOf_.size(), [this](std::size_t index) { runTask(index); });
}

void PhasedJob::runTask(std::size_t index)
{
    const std::size_t phase = phaseOf_[index];
    const std::size_t task = index - firstTask_[phase];
    if (phase > 0)
        awaitPhase(phase - 1, task);
    // Counted even when the task throws: later phases must not wait for it forever.
    struct Finish {
        std::atomic<std::size_t>& finished;
        ~Finish() { finished.fetch_add(1, std::memory_order_release); }
    } finish{*phases_[phase].finished};
    phases_[phase].run(task);
}

// The phases before `phase` finished first, so this one finishing means all have.
void PhasedJob::awaitPhase(std::size_t phase, std::size_t task)
{
    const Phase& before = phases_[phase];
    const auto done = [&] { return before.finished->load(std::memory_order_acquire) == before.count; };
    const Prepare& prepare = phases_[phase + 1].prepare;
    for (int step = 0; prepare && !done() && prepare(task, step); ++step) {
    }
    spinUntil(done);
}

} // namespace murvel::asr
