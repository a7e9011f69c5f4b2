#pragma once

#include <QString>
#include <array>

namespace murvel {

// How a dictation ended, as usage statistics count it.
enum class DictationResult {
    pasteRequested,
    retained,
    interrupted,
    cancelled,
    targetChanged,
    accidental,
    noSpeech,
    emptyResult,
    transcriptionFailed,
    insertionFailed,
};

// The name sent with "dictation_finished".
inline QString wireName(DictationResult result)
{
    static constexpr std::array<const char*, 10> names = {
        "paste_requested", "retained", "interrupted",          "cancelled",           "target_changed",
        "accidental",      "no_speech", "empty_result",        "transcription_failed", "insertion_failed",
    };
    return QString::fromLatin1(names[static_cast<size_t>(result)]);
}

} // namespace murvel
