#include "common/SerialExecutor.h"

namespace murvel {

SerialExecutor::SerialExecutor() : m_thread([this] { loop(); }) {}

SerialExecutor::SerialExecutor(IdleLoop idle) : m_idle(std::move(idle)), m_thread([this] { loop(); }) {}

SerialExecutor::~SerialExecutor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_idle)
        m_idle->wake();
    m_thread.join();
}

void SerialExecutor::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    if (m_idle)
        m_idle->wake();
}

void SerialExecutor::loop()
{
    while (auto job = nextJob())
        (*job)();
}

std::optional<std::function<void()>> SerialExecutor::nextJob()
{
    std::unique_lock lock(m_mutex);
    while (m_jobs.empty() && !m_stopping) {
        if (!m_idle) {
            m_wake.wait(lock);
            continue;
        }
        lock.unlock();
        m_idle->wait();
        lock.lock();
    }
    if (m_jobs.empty())
        return std::nullopt;
    auto job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

} // namespace murvel
