#pragma once

#include "common/Clock.h"
#include "voicepack/ModelDownloadProgress.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace murvel {

// Turns the progress of one download into a remaining time, from a smoothed transfer rate.
// A plain value owned by its caller on the GUI thread; each download starts a fresh one.
class DownloadEstimate {
public:
    static constexpr std::chrono::milliseconds minimumSampleSpacing{500};
    static constexpr double newRateWeight = 0.2;
    static constexpr double previousRateWeight = 0.8;
    static constexpr std::chrono::seconds timeBeforeEstimate{3};

    struct Sample {
        Clock::Duration at;
        std::int64_t bytes;
    };

    explicit DownloadEstimate(const Clock& clock) : m_clock(&clock) {}

    // Takes in one progress value; answers the remaining time when there is one to give.
    std::optional<std::chrono::seconds> update(const ModelDownloadProgress& progress);

    double bytesPerSecond() const { return m_bytesPerSecond; }

private:
    const Clock* m_clock;
    std::optional<Sample> m_last;
    std::optional<Clock::Duration> m_startedAt;
    double m_bytesPerSecond = 0;
};

} // namespace murvel
