#pragma once

#include "asr/SpeechModelRuntime.h"

namespace murvel {

// Stands in while this build carries no speech runtime: every load fails with a clear text.
class MissingSpeechRuntime final : public asr::SpeechModelRuntime {
public:
    std::unique_ptr<asr::SpeechModel> load(const std::filesystem::path& directory, std::stop_token stop) override;
    void setCacheLimit(std::size_t) override {}
    void clearCache() override {}
};

} // namespace murvel
