#pragma once

#include "common/MurvelError.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace murvel {

// The native format of an input: 32-bit float samples, interleaved when there are several channels.
struct AudioFormat {
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
};

// One buffer handed to the tap: `frameLength` frames of interleaved float samples in `format`.
struct AudioInputBuffer {
    const float* samples = nullptr;
    std::uint32_t frameLength = 0;
    AudioFormat format;
};

// What the user is told when the input cannot be recorded from.
MurvelError unusableMicrophoneError();

// One recording session on the default input device. An engine is used once: after a configuration
// change its owner drops it and creates a new one.
class AudioInputEngine {
public:
    using Tap = std::function<void(const AudioInputBuffer&)>;
    using Factory = std::function<std::unique_ptr<AudioInputEngine>()>;

    virtual ~AudioInputEngine() = default;

    // The default input's native format; 0 Hz and no channels when there is no usable input.
    virtual AudioFormat inputFormat() const = 0;

    // Buffers of at most `bufferFrames` frames reach `tap` on the engine's own thread.
    virtual void installTap(std::uint32_t bufferFrames, Tap tap) = 0;
    // Once this returns the tap is not running and is never called again.
    virtual void removeTap() = 0;

    // Throws MurvelError (unusableMicrophoneError, or a more specific text) when recording cannot begin.
    virtual void start() = 0;
    virtual void stop() = 0;

    // `handler` runs on the GUI thread, possibly after this engine is gone, when recording cannot go
    // on as configured (the device failed, the sound server went away). An empty handler stops the
    // notices that are not posted yet.
    virtual void setConfigurationChangeHandler(std::function<void()> handler) = 0;
};

} // namespace murvel
