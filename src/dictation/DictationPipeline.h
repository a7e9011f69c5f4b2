#pragma once

#include "common/Channel.h"
#include "common/LatestValue.h"
#include "common/WakeSignal.h"
#include "dictation/DictationUpdate.h"
#include "dictation/SpeechSegmenter.h"
#include "dictation/UtteranceTranscriber.h"

#include <deque>
#include <exception>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

namespace murvel {

// Turns one dictation's audio into live updates and, when the audio ends, its final text. One task
// cuts the audio into utterances and asks for previews; the other transcribes finished utterances
// first and then the newest preview, so audio never waits for transcription. Both run as
// coroutines on the GUI thread; the transcriber does the heavy work elsewhere.
class DictationPipeline {
public:
    explicit DictationPipeline(UtteranceTranscriber& transcriber);

    // Newest state; closed once run has returned or thrown.
    LatestValue<DictationUpdate>& updates() { return m_updates; }

    // Call once. `audio` carries 16 kHz mono chunks of any length; returns the joined text once it
    // is closed and every utterance is transcribed. Throws the first transcription error, or
    // Cancelled when `stop` is requested.
    QCoro::Task<QString> run(Channel<std::vector<float>>& audio, std::stop_token stop);

    static constexpr int sampleRate = 16'000;
    static constexpr std::size_t previewTail = 3'200;
    static constexpr std::size_t minimumPreviewLength = 6'400;
    static constexpr std::size_t previewStepWhileSpeaking = 9'600;
    static constexpr int minimumPreviewSpeechFrames = 8;

private:
    struct Utterance {
        int index;
        std::vector<float> samples;
    };
    struct AudioKey {
        int index;
        std::size_t count;
        bool operator==(const AudioKey&) const = default;
    };

    static QCoro::Task<> supervise(QCoro::Task<> child, std::stop_source& group, std::exception_ptr& firstError);
    QCoro::Task<> consumeAudio(Channel<std::vector<float>>& audio, std::stop_token stop);
    void acceptChunk(const std::vector<float>& chunk);
    void endAudio();
    void finishSegment(std::vector<float> samples);
    void requestPreview();
    QCoro::Task<> decodeLoop(std::stop_token stop);
    QCoro::Task<> drainWork(std::stop_token stop);
    void storeText(QString text, int index);

    LatestValue<DictationUpdate> m_updates;
    UtteranceTranscriber& m_transcriber;
    WakeSignal m_wake;
    SpeechSegmenter m_segmenter;
    DictationUpdate m_state;
    std::size_t m_totalSamples = 0;
    int m_segmentIndex = 0;
    std::vector<QString> m_texts;
    std::set<int> m_finalized;
    std::deque<Utterance> m_finals;
    std::optional<Utterance> m_preview;
    std::optional<AudioKey> m_lastPreview;
    std::optional<AudioKey> m_decodingPreview;
    std::set<int> m_awaitingPreview;
    std::size_t m_requestedPreviewCount = 0;
    bool m_audioEnded = false;
};

// Joins utterance texts in order, with one space only between two ASCII characters, so English
// words stay apart while Chinese runs on. A character is a grapheme cluster; it counts as ASCII
// when all its code points are (CR LF does, "e" with a combining accent does not).
QString joinSegments(const std::vector<QString>& texts);

} // namespace murvel
