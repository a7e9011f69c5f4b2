#pragma once

#include <QString>

namespace murvel {

// What a dictation shows while it runs.
struct DictationUpdate {
    QString text;             // every utterance so far, joined; the one in progress as its latest preview
    float level = 0;          // input level 0…1 of the latest chunk
    double elapsed = 0;       // seconds of audio received
    bool heardSpeech = false; // an utterance has begun

    bool operator==(const DictationUpdate&) const = default;
};

} // namespace murvel
