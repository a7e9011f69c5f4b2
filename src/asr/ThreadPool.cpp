#include "asr/ThreadPool.h"

#include "asr/SpinWait.h"

#include <chrono>

namespace murvel::asr {

namespace {

constexpr auto spinTime = std::chrono::microseconds(200);

} // namespace

ThreadPool::ThreadPool(unsigned threadCount)
{
    const unsigned extra = threadCount > 1 ? threadCount - 1 : 0;
    workers_.reserve(extra);
    for (unsigned i = 0; i < extra; ++i)
        workers_.emplace_back([this] { workerLoop(); });
}

ThreadPool::~ThreadPool()
{
    stopping_.store(true);
    // Stays even: no job is open, every worker just wakes and sees the stop.
    sequence_.fetch_add(2);
    sequence_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void ThreadPool::run(std::size_t count, const std::function<void(std::size_t)>& task)
{
    if (count == 0)
        return;
    std::lock_guard lock(callerMutex_);
    task_ = &task;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    finished_.store(0, std::memory_order_relaxed);
    error_ = nullptr;
    const bool shared = !workers_.empty() && count > 1;
    if (shared) {
        sequence_.fetch_add(1); // open
        if (sleepers_.load() > 0)
            sequence_.notify_all();
    }
    takeTasks();
    // Tasks other threads took may still be running.
    spinUntil([&] { return finished_.load(std::memory_order_acquire) == count; });
    if (shared) {
        sequence_.fetch_add(1); // closed
        // A worker that saw the job open may still be checking it; the fields stay until it leaves.
        spinUntil([&] { return attached_.load() == 0; });
    }
    if (error_)
        std::rethrow_exception(error_);
}

void ThreadPool::takeTasks()
{
    std::size_t done = 0;
    for (std::size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count_; ++done) {
        try {
            (*task_)(i);
        } catch (...) {
            recordError();
        }
    }
    if (done > 0)
        finished_.fetch_add(done, std::memory_order_release);
}

void ThreadPool::recordError()
{
    std::lock_guard lock(errorMutex_);
    if (!error_)
        error_ = std::current_exception();
}

bool ThreadPool::awaitJob(uint32_t& seen)
{
    const auto spinUntil = std::chrono::steady_clock::now() + spinTime;
    uint32_t now = sequence_.load(std::memory_order_acquire);
    while (now == seen && std::chrono::steady_clock::now() < spinUntil) {
        for (int i = 0; i < 64 && now == seen; ++i) {
            cpuRelax();
            now = sequence_.load(std::memory_order_acquire);
        }
    }
    if (now == seen) {
        // Announced before the last look, so a caller opening a job either is seen here or sees us.
        sleepers_.fetch_add(1);
        sequence_.wait(seen);
        sleepers_.fetch_sub(1);
        now = sequence_.load();
    }
    seen = now;
    return !stopping_.load();
}

void ThreadPool::workerLoop()
{
    uint32_t seen = 0;
    while (awaitJob(seen)) {
        if (seen % 2 == 0)
            continue;
        attached_.fetch_add(1);
        // The job may have closed, and even been replaced, since it was seen open.
        if (sequence_.load() == seen)
            takeTasks();
        attached_.fetch_sub(1);
    }
}

} // namespace murvel::asr
