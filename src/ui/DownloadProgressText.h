#pragma once

#include "voicepack/ModelDownloadProgress.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace murvel {

// How far a voice pack download has come, for the rows that show one: "1.2 GB of 2.5 GB, about 3 min left".
class DownloadProgressText {
public:
    // A remaining time shorter than this is not worth showing.
    static constexpr std::chrono::seconds shortestRemaining{5};

    static QString of(const ModelDownloadProgress& progress, std::optional<std::chrono::seconds> remaining);

    // A file size in decimal units, with fewer digits for smaller units ("840 KB", "12.5 MB", "1.25 GB").
    static QString byteCount(std::int64_t bytes);
    // One rounded unit of hours, minutes or seconds ("2 hr", "5 min", "40 sec").
    static QString duration(std::chrono::seconds remaining);
};

} // namespace murvel
