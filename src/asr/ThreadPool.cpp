#include "asr/ThreadPool.h"

#include <chrono>

namespace murvel::asr {

namespace {

void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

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
    generation_.fetch_add(1);
    generation_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void ThreadPool::run(std::size_t count, const std::function<void(std::size_t)>& task)
{
    if (count == 0)
        return;
    std::lock_guard lock(callerMutex_);
    auto job = std::make_shared<Job>();
    job->task = &task;
    job->count = count;
    if (!workers_.empty() && count > 1) {
        {
            std::lock_guard jobLock(jobMutex_);
            job_ = job;
        }
        generation_.fetch_add(1, std::memory_order_release);
        generation_.notify_all();
    }
    job->takeTasks();
    // Tasks other threads took may still be running.
    for (int spins = 0; job->finished.load(std::memory_order_acquire) != count; ++spins) {
        if (spins < 4096)
            cpuRelax();
        else
            std::this_thread::yield();
    }
    if (job->error)
        std::rethrow_exception(job->error);
}

void ThreadPool::Job::takeTasks()
{
    for (;;) {
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= count)
            return;
        try {
            (*task)(i);
        } catch (...) {
            std::lock_guard lock(errorMutex);
            if (!error)
                error = std::current_exception();
        }
        finished.fetch_add(1, std::memory_order_release);
    }
}

std::shared_ptr<ThreadPool::Job> ThreadPool::currentJob()
{
    std::lock_guard lock(jobMutex_);
    return job_;
}

void ThreadPool::workerLoop()
{
    unsigned seen = 0; // the generation at construction, before any job
    for (;;) {
        const auto spinUntil = std::chrono::steady_clock::now() + spinTime;
        unsigned now = generation_.load(std::memory_order_acquire);
        while (now == seen && std::chrono::steady_clock::now() < spinUntil) {
            for (int i = 0; i < 64; ++i)
                cpuRelax();
            now = generation_.load(std::memory_order_acquire);
        }
        if (now == seen) {
            generation_.wait(seen, std::memory_order_acquire);
            now = generation_.load(std::memory_order_acquire);
        }
        seen = now;
        if (stopping_.load())
            return;
        // A job that finished before this worker woke has nothing left to take.
        if (const auto job = currentJob())
            job->takeTasks();
    }
}

} // namespace murvel::asr
