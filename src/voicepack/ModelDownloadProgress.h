#pragma once

#include <cstdint>

namespace murvel {

// Where a pack download stands.
struct ModelDownloadProgress {
    enum class Stage { downloading, verifying };

    Stage stage = Stage::downloading;
    // Every file already verified plus the bytes of the current file.
    std::int64_t completedBytes = 0;
    // The whole model.
    std::int64_t totalBytes = 0;

    friend bool operator==(const ModelDownloadProgress&, const ModelDownloadProgress&) = default;
};

} // namespace murvel
