#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace murvel::asr {

// A fixed set of worker threads that split one index range at a time. Workers spin briefly
// between jobs before sleeping, since a decode step issues hundreds of short jobs in a row.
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
    void workerLoop();
    void takeTasks();

    std::vector<std::thread> workers_;
    std::mutex callerMutex_;
    std::atomic<unsigned> generation_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> nextIndex_{0};
    std::atomic<unsigned> busyWorkers_{0};
    std::size_t count_ = 0;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::mutex errorMutex_;
    std::exception_ptr error_;
};

} // namespace murvel::asr
