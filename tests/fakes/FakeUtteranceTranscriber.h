#pragma once

#include "common/AsyncEvent.h"
#include "dictation/UtteranceTranscriber.h"

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace murvel::test {

// A transcriber the test drives: calls wait until answered (gated), or are answered at once by a
// rule. A waiting call that is stopped throws Cancelled.
class FakeUtteranceTranscriber final : public UtteranceTranscriber {
public:
    struct Call {
        std::size_t sampleCount;
        int maxTokens;
        bool scaleWithDuration;
    };

    // Answers every call at once; without a rule calls wait for answer() or fail().
    void answerInstantly(std::function<QString(const std::vector<float>&)> rule) { m_rule = std::move(rule); }

    int waiting() const { return int(m_waiting.size()); }
    void answer(QString text); // the oldest waiting call
    void fail(std::exception_ptr error);

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<std::size_t> sampleCounts() const;
    int stoppedCalls() const { return m_stopped; }

    QCoro::Task<QString> transcribe(std::vector<float> samples, int maxTokens, bool scaleWithDuration,
                                    std::stop_token stop) override;

private:
    struct Pending {
        AsyncEvent done;
        std::optional<QString> text;
        std::exception_ptr error;
    };
    std::shared_ptr<Pending> takeOldest();

    std::function<QString(const std::vector<float>&)> m_rule;
    std::deque<std::shared_ptr<Pending>> m_waiting;
    std::vector<Call> m_calls;
    int m_stopped = 0;
};

} // namespace murvel::test
