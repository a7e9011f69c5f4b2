#pragma once

#include "platform/AudioInputEngine.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <string>

namespace murvel {

// Records the sound server's default source at its native rate and channel count as 32-bit float.
// The stream follows the default source when it moves; a failed stream or a lost server is a
// configuration change. Every wait for the server is bounded.
class PulseAudioInputEngine final : public AudioInputEngine {
public:
    // How long connecting and reading the format may take together, and starting the stream.
    static constexpr std::chrono::milliseconds serverWait{3000};

    // Connects and reads the default source's format; with no server or source the format is empty.
    PulseAudioInputEngine();
    ~PulseAudioInputEngine() override;
    PulseAudioInputEngine(const PulseAudioInputEngine&) = delete;
    PulseAudioInputEngine& operator=(const PulseAudioInputEngine&) = delete;

    static std::unique_ptr<AudioInputEngine> create();

    AudioFormat inputFormat() const override { return m_format; }
    void installTap(std::uint32_t bufferFrames, Tap tap) override;
    void removeTap() override;
    void start() override;
    void stop() override;
    void setConfigurationChangeHandler(std::function<void()> handler) override;

private:
    using Deadline = std::chrono::steady_clock::time_point;

    bool connect(Deadline deadline);
    void readDefaultSourceFormat(Deadline deadline);
    // Runs one server query; answers whether it completed in time (it is cancelled otherwise).
    bool query(Deadline deadline, const std::function<pa_operation*()>& begin);
    // Waits, without the server's lock, until `done` holds under m_mutex or the deadline passes.
    bool waitFor(Deadline deadline, const std::function<bool()>& done);
    // Records a state the server reported; a connection that was up and is gone is a configuration change.
    void recordState(int& field, bool& wasReady, int state, bool ready, bool good);
    void announceChange();
    void deliver(const float* samples, std::size_t frames);
    void releaseStream();

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onStreamRead(pa_stream* stream, std::size_t bytes, void* self);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    AudioFormat m_format;
    pa_channel_map m_channelMap{};

    // Guarded by the main loop's lock: the tap runs on the main loop's thread.
    Tap m_tap;
    std::uint32_t m_tapFrames = 0;

    // Guarded by m_mutex: what the server's callbacks report to waiting callers.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // -1 until the server reports a state.
    int m_contextState = -1;
    int m_streamState = -1;
    bool m_contextWasReady = false;
    bool m_streamWasReady = false;
    bool m_stopping = false;
    bool m_queryDone = false;
    std::string m_defaultSource;
    std::function<void()> m_onChange;
};

} // namespace murvel
