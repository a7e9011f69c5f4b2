#include "fakes/FakeUtteranceTranscriber.h"

#include "common/Cancelled.h"

#include <algorithm>

namespace murvel::test {

std::shared_ptr<FakeUtteranceTranscriber::Pending> FakeUtteranceTranscriber::takeOldest()
{
    Q_ASSERT(!m_waiting.empty());
    auto pending = m_waiting.front();
    m_waiting.pop_front();
    return pending;
}

void FakeUtteranceTranscriber::answer(QString text)
{
    auto pending = takeOldest();
    pending->text = std::move(text);
    pending->done.set();
}

void FakeUtteranceTranscriber::fail(std::exception_ptr error)
{
    auto pending = takeOldest();
    pending->error = std::move(error);
    pending->done.set();
}

std::vector<std::size_t> FakeUtteranceTranscriber::sampleCounts() const
{
    std::vector<std::size_t> counts;
    for (const auto& call : m_calls)
        counts.push_back(call.sampleCount);
    return counts;
}

QCoro::Task<QString> FakeUtteranceTranscriber::transcribe(std::vector<float> samples, int maxTokens,
                                                          bool scaleWithDuration, std::stop_token stop)
{
    m_calls.push_back({samples.size(), maxTokens, scaleWithDuration});
    if (m_rule)
        co_return m_rule(samples);
    auto pending = std::make_shared<Pending>();
    m_waiting.push_back(pending);
    {
        std::stop_callback onStop(stop, [pending] { pending->done.set(); });
        co_await pending->done.wait();
    }
    if (pending->error)
        std::rethrow_exception(pending->error);
    if (!pending->text) {
        std::erase(m_waiting, pending);
        ++m_stopped;
        throw Cancelled{};
    }
    co_return *pending->text;
}

} // namespace murvel::test
