#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <stop_token>
#include <vector>

namespace murvel {

// What the dictation pipeline needs of the speech-to-text engine: the text of 16 kHz mono samples.
class UtteranceTranscriber {
public:
    virtual ~UtteranceTranscriber() = default;

    // maxTokens is the token budget unless scaleWithDuration derives it from the audio's length.
    // Throws Cancelled once `stop` is requested, MurvelError when no model can be used.
    virtual QCoro::Task<QString> transcribe(std::vector<float> samples, int maxTokens, bool scaleWithDuration,
                                            std::stop_token stop) = 0;
};

} // namespace murvel
