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
    if (workers_.empty() || count == 1) {
        for (std::size_t i = 0; i < count; ++i)
            task(i);
        return;
    }
    task_ = &task;
    count_ = count;
    error_ = nullptr;
    nextIndex_.store(0, std::memory_order_relaxed);
    busyWorkers_.store(unsigned(workers_.size()), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();

    takeTasks();
    while (busyWorkers_.load(std::memory_order_acquire) != 0)
        cpuRelax();
    task_ = nullptr;
    if (error_)
        std::rethrow_exception(error_);
}

void ThreadPool::takeTasks()
{
    for (;;) {
        const std::size_t i = nextIndex_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count_)
            return;
        try {
            (*task_)(i);
        } catch (...) {
            std::lock_guard lock(errorMutex_);
            if (!error_)
                error_ = std::current_exception();
        }
    }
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
        takeTasks();
        busyWorkers_.fetch_sub(1, std::memory_order_release);
    }
}

} // namespace murvel::asr
