#pragma once

#include "common/Channel.h"
#include "common/TaskHandle.h"

#include <QObject>
#include <memory>
#include <vector>

namespace murvel::test {

// Reads a sample stream on the GUI thread into memory until it ends; settle() to catch up.
class StreamCollector {
public:
    explicit StreamCollector(std::shared_ptr<Channel<std::vector<float>>> stream);
    ~StreamCollector();
    StreamCollector(const StreamCollector&) = delete;
    StreamCollector& operator=(const StreamCollector&) = delete;

    const std::vector<std::vector<float>>& chunks() const { return m_state->chunks; }
    std::vector<float> samples() const;
    bool ended() const { return m_state->ended; }

private:
    struct State {
        std::vector<std::vector<float>> chunks;
        bool ended = false;
    };
    QObject m_owner;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    TaskHandle m_task;
};

} // namespace murvel::test
