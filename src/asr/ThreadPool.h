#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace murvel::asr {

// A fixed set of worker threads that split one index range at a time. Workers spin briefly
// between jobs before sleeping, since a decode step issues hundreds of short jobs in a row. A job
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
    struct Job {
        const std::function<void(std::size_t)>* task = nullptr;
        std::size_t count = 0;
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> finished{0};
        std::mutex errorMutex;
        std::exception_ptr error;

        void takeTasks();
    };

    void workerLoop();
    std::shared_ptr<Job> currentJob();

    std::vector<std::thread> workers_;
    std::mutex callerMutex_;
    std::mutex jobMutex_;
    std::shared_ptr<Job> job_;
    std::atomic<unsigned> generation_{0};
    std::atomic<bool> stopping_{false};
};

} // namespace murvel::asr
