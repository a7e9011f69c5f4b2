#include "support/StreamCollector.h"

#include "support/EventLoop.h"

namespace murvel::test {

StreamCollector::StreamCollector(std::shared_ptr<Channel<std::vector<float>>> stream)
{
    m_task = TaskHandle::start(&m_owner, [stream, state = m_state](std::stop_token stop) -> QCoro::Task<> {
        while (auto chunk = co_await stream->receive(stop))
            state->chunks.push_back(std::move(*chunk));
        state->ended = true;
    });
}

StreamCollector::~StreamCollector()
{
    // Lets a reader still waiting on an open stream end, so its frame is not left behind.
    m_task.cancel();
    settle();
}

std::vector<float> StreamCollector::samples() const
{
    std::vector<float> joined;
    for (const auto& chunk : m_state->chunks)
        joined.insert(joined.end(), chunk.begin(), chunk.end());
    return joined;
}

} // namespace murvel::test
