#include "voicepack/DownloadEstimate.h"

#include <cmath>

namespace murvel {

std::optional<std::chrono::seconds> DownloadEstimate::update(const ModelDownloadProgress& progress)
{
    const auto now = m_clock->now();
    if (progress.stage != ModelDownloadProgress::Stage::downloading)
        return std::nullopt;
    // No sample yet, or the download went back: measure afresh.
    if (!m_last || progress.completedBytes < m_last->bytes) {
        m_last = Sample{now, progress.completedBytes};
        m_startedAt = now;
        m_bytesPerSecond = 0;
        return std::nullopt;
    }
    const double elapsed = Clock::seconds(now - m_last->at);
    if (elapsed >= Clock::seconds(minimumSampleSpacing)) {
        const double rate = static_cast<double>(progress.completedBytes - m_last->bytes) / elapsed;
        m_bytesPerSecond = m_bytesPerSecond == 0 ? rate : rate * newRateWeight + m_bytesPerSecond * previousRateWeight;
        m_last = Sample{now, progress.completedBytes};
    }
    if (m_bytesPerSecond > 0 && m_startedAt && now - *m_startedAt >= timeBeforeEstimate) {
        const double remaining = static_cast<double>(progress.totalBytes - progress.completedBytes) / m_bytesPerSecond;
        // llround takes halves away from zero.
        return std::chrono::seconds(std::llround(remaining));
    }
    return std::nullopt;
}

} // namespace murvel
