#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace murvel::asr {

// A fixed set of worker threads that split one index range at a time. A decode step issues
// hundreds of jobs of a few microseconds each, so handing a job over costs no allocation, lock or
// system call while the workers are awake: they spin briefly between jobs before sleeping. A job
// never waits for a worker that has not woken up yet: the threads that are running do the work.
class ThreadPool {
public:
    explicit ThreadPool(unsigned threadCount = std::thread::hardware_concurrency());
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Threads taking part in a job, the caller included.
    unsigned size() const { return unsigned(workers_.size()) + 1; }

    // Calls task(i) for every i in [0, count) on the workers and the calling thread; returns when
    // all are done and rethrows the first exception a task threw.
    void run(std::size_t count, const std::function<void(std::size_t)>& task);

private:
    void takeTasks();
    void recordError();
    void workerLoop();
    // Waits for a job later than `seen`; false when the pool is stopping.
    bool awaitJob(uint32_t& seen);

    std::vector<std::thread> workers_;
    std::mutex callerMutex_;

    // The current job. Odd values of sequence_ mean it is open; the fields below change only
    // while it is even and no worker is attached.
    alignas(64) std::atomic<uint32_t> sequence_{0};
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stopping_{false};
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    alignas(64) std::atomic<std::size_t> next_{0};
    alignas(64) std::atomic<std::size_t> finished_{0};
    alignas(64) std::atomic<int> attached_{0};
    std::mutex errorMutex_;
    std::exception_ptr error_;
};

} // namespace murvel::asr
