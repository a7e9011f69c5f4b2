#pragma once

#include "platform/AudioInputEngine.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murvel::test {

// Hands out fake engines and keeps a record of each, also after the engine is gone. The test plays
// the engine's thread: `push` calls the tap directly.
class FakeAudioInput {
public:
    struct Record {
        AudioFormat format;
        int starts = 0;
        int stops = 0;
        bool destroyed = false;
        AudioInputEngine::Tap tap;
        std::uint32_t tapFrames = 0;
        std::function<void()> changeHandler;
    };

    // Format of the engines made from now on.
    AudioFormat format{48000, 1};
    // When set, engines made from now on fail to start with this text.
    std::optional<QString> startFailure;

    AudioInputEngine::Factory factory();

    int engineCount() const { return int(m_records.size()); }
    Record& engine(int index) { return *m_records.at(std::size_t(index)); }
    Record& latest() { return *m_records.back(); }

    // Feeds interleaved samples to the latest engine's tap, in buffers of the tap's size.
    void push(const std::vector<float>& samples);
    // Posts a configuration-change notice of engine `index` to the GUI thread, as a real engine would.
    void announceChange(int index);

    // What the engines were asked to do, in order: "create", "tap", "start", "observe", "unobserve",
    // "untap", "stop", "destroy".
    std::vector<std::string> calls;

private:
    std::vector<std::shared_ptr<Record>> m_records;
};

} // namespace murvel::test
