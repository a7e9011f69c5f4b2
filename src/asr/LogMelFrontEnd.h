#pragma once

#include "asr/RealFourierTransform.h"

#include <cstddef>
#include <span>
#include <vector>

namespace murvel::asr {

// Whisper-style log-mel features of 16 kHz mono audio: 128 Slaney mel bins from a centred 400-point STFT with
// a hop of 160, the last frame dropped (T = N / 160), log10 floored at max - 8, scaled by (v + 4) / 4.
// Audio peaking above 1 is first scaled down to a peak of 1, as the model's own loader does.
class LogMelFrontEnd {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int melBins = 128;
    static constexpr int fftSize = 400;
    static constexpr int hopLength = 160;
    static constexpr int frequencyBins = fftSize / 2 + 1;

    LogMelFrontEnd();

    static int frameCount(std::size_t sampleCount) { return static_cast<int>(sampleCount / hopLength); }
    // Audio tokens the encoder makes of `frames` feature frames.
    static int audioTokenCount(int frames);

    // Features laid out [melBins][frames], mel bin major.
    std::vector<float> compute(std::span<const float> samples) const;

    // The filter bank, [melBins][frequencyBins].
    const std::vector<float>& melFilters() const { return filters_; }

private:
    // The bins where a filter's weights are nonzero.
    struct Band {
        int first;
        int end;
    };

    void windowedFrame(std::span<const float> samples, int t, float gain, std::span<float> frame) const;

    std::vector<float> window_;
    RealFourierTransform transform_;
    std::vector<float> filters_;
    std::vector<Band> bands_;
};

} // namespace murvel::asr
