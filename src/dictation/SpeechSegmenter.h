#pragma once

#include <optional>
#include <span>
#include <vector>

namespace murvel {

// Cuts a running 16 kHz mono stream into utterances by comparing each 20 ms frame's energy with a
// threshold that follows the recent background level. A plain value: no clock, no threads.
class SpeechSegmenter {
public:
    struct AppendResult {
        std::vector<std::vector<float>> segments; // closed during this call, oldest first
        float level = 0;                          // peak display level 0…1 of the frames processed
    };

    AppendResult append(std::span<const float> samples);

    // Ends the stream: the last utterance, if it held enough speech; then starts over empty.
    std::optional<std::vector<float>> finish();

    // The utterance being collected followed by up to 200 ms of the pause after it.
    std::vector<float> segmentAudio() const;

    // The dB value the next frame must exceed to count as speech (when not speaking).
    float threshold();

    static constexpr int frameLength = 320;
    static constexpr int tailSamples = 3200;
    static constexpr int minimumSpeechFrames = 8;

    // Read by the pipeline after every append.
    std::vector<float> carry;
    std::vector<float> segment;
    std::vector<float> gap;
    int gapFrames = 0;
    int speechFrames = 0;
    int activity = 0;
    bool speaking = false;
    std::vector<float> recentLevels;
    int recentIndex = 0;
    bool heardSpeech = false;

private:
    void recordLevel(float db);
    void process(std::span<const float> frame, float db, std::vector<std::vector<float>>& output);
    void processWhileSpeaking(std::span<const float> frame, bool isSpeech, std::vector<std::vector<float>>& output);
    void processWhileQuiet(std::span<const float> frame, bool isSpeech, std::vector<std::vector<float>>& output);
    void trimQuietGap();
    void closeSegment(std::vector<std::vector<float>>& output);

    std::vector<float> m_sortScratch; // reused so a frame allocates nothing
};

} // namespace murvel
