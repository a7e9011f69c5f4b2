#include "asr/PhasedJob.h"

#include "asr/SpinWait.h"

namespace murvel::asr {

void PhasedJob::add(std::size_t count, Task run, Prepare prepare, Close close)
{
    if (count == 0)
        return;
    firstTask_.push_back(phaseOf_.size());
    phaseOf_.insert(phaseOf_.end(), count, uint32_t(phases_.size()));
    phases_.push_back({count, std::move(run), std::move(prepare), std::move(close),
                       std::make_unique<std::atomic<std::size_t>>(0), std::make_unique<std::atomic<bool>>(false)});
}

void PhasedJob::run(ThreadPool& pool)
{
    for (Phase& phase : phases_) {
        phase.finished->store(0, std::memory_order_relaxed);
        phase.closed->store(false, std::memory_order_relaxed);
    }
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
    std::exception_ptr error;
    try {
        phases_[phase].run(task);
    } catch (...) {
        error = std::current_exception();
    }
    finishTask(phases_[phase], error);
    if (error)
        std::rethrow_exception(error);
}

void PhasedJob::finishTask(Phase& phase, std::exception_ptr& error)
{
    // Acquire and release: the last task sees what every other task wrote before closing.
    if (phase.finished->fetch_add(1, std::memory_order_acq_rel) + 1 != phase.count)
        return;
    if (phase.close) {
        try {
            phase.close();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    phase.closed->store(true, std::memory_order_release);
}

// The phases before `phase` closed first, so this one closing means all have.
void PhasedJob::awaitPhase(std::size_t phase, std::size_t task)
{
    const Phase& before = phases_[phase];
    const auto done = [&] { return before.closed->load(std::memory_order_acquire); };
    const Prepare& prepare = phases_[phase + 1].prepare;
    for (int step = 0; prepare && !done() && prepare(task, step); ++step) {
    }
    spinUntil(done);
}

} // namespace murvel::asr
