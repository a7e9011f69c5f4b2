#pragma once

#include "dictation/AudioSink.h"
#include "platform/AudioInputEngine.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

namespace murvel {

// Records the default microphone for one dictation at a time and hands out its samples as a stream
// of 16 kHz mono chunks. Lives on the GUI thread; only the sink works on the engine's thread.
class AudioCapture : public QObject {
public:
    static constexpr std::uint32_t tapBufferFrames = 1024;
    static constexpr int maxRestarts = 3;

    explicit AudioCapture(AudioInputEngine::Factory makeEngine, QObject* parent = nullptr);

    // Stops any capture still running (ending its stream) and starts a new one. Throws MurvelError
    // when the microphone cannot be used, or the engine's own error when it does not start.
    std::shared_ptr<SampleStream> start();
    // Drains the converter into the stream and ends it. Harmless when nothing runs.
    void stop();

    // Called on the GUI thread when the capture gave up by itself after device changes.
    std::function<void()> onInterruption;

private:
    void startEngine();
    void teardown();
    void configurationChanged();

    AudioInputEngine::Factory m_makeEngine;
    std::unique_ptr<AudioInputEngine> m_engine;
    std::shared_ptr<AudioSink> m_sink;
    std::shared_ptr<SampleStream> m_continuation;
    int m_restarts = 0;
    // Tells a late notice of an earlier engine from one of the current engine.
    std::uint64_t m_engineGeneration = 0;
};

} // namespace murvel
