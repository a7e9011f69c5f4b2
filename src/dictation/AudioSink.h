#pragma once

#include "common/Channel.h"
#include "platform/AudioInputEngine.h"

#include <memory>
#include <mutex>
#include <vector>

struct SRC_STATE_tag;

namespace murvel {

using SampleChunk = std::vector<float>;
using SampleStream = Channel<SampleChunk>;

// Turns the input buffers of one engine into 16 kHz mono chunks on the capture's stream. `receive`
// runs on the engine's thread, `close` on the GUI thread; each holds the lock throughout.
class AudioSink {
public:
    static constexpr double outputSampleRate = 16000;

    // Throws MurvelError when the format cannot be converted.
    AudioSink(AudioFormat inputFormat, std::shared_ptr<SampleStream> continuation);
    ~AudioSink();
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;

    void receive(const AudioInputBuffer& buffer);
    // Ignores every later buffer and delivers what the converter still holds. Leaves the stream open.
    void close();

    // Room for one converted input buffer, with slack for the converter's held-back samples.
    static std::uint32_t outputCapacity(std::uint32_t frameLength, double sampleRate);

private:
    void downMix(const AudioInputBuffer& buffer);
    void deliver(SampleChunk&& converted);

    std::mutex m_lock;
    SRC_STATE_tag* m_converter = nullptr;
    double m_ratio = 0;
    std::shared_ptr<SampleStream> m_continuation;
    bool m_closed = false;
    std::vector<float> m_mono;
};

} // namespace murvel
