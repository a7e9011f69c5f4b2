#pragma once

#include "SyntheticSpeechModel.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace murvel::asr {

// The whole model written out as plain loops over dequantised weights, straight from the model's
// description, with no cache: the yardstick for the optimised runtime.
class ReferenceSpeechModel {
public:
    explicit ReferenceSpeechModel(const synthetic::SyntheticModel& model) : model_(model) {}

    // mel [128][frames] -> [tokens][hidden]
    std::vector<double> encode(const std::vector<float>& mel, int frames) const;
    // Logits after the last of `ids`, the audio rows standing in for the audio placeholders.
    std::vector<double> logits(const std::vector<int32_t>& ids, const std::vector<double>& audio) const;

private:
    const std::vector<double>& weights(const std::string& name) const;

    const synthetic::SyntheticModel& model_;
    mutable std::map<std::string, std::vector<double>> weights_;
};

} // namespace murvel::asr
