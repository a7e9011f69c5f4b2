#pragma once

#include "asr/SpeechModel.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <stop_token>

namespace murvel::asr {

// A voice pack directory that could not be loaded; the text names the file at fault.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads speech models and owns the scratch memory they share.
class SpeechModelRuntime {
public:
    virtual ~SpeechModelRuntime() = default;

    // Blocking; never called on the GUI thread. Throws LoadError, or stops early (throwing
    // LoadError as well) once `stop` is requested.
    virtual std::unique_ptr<SpeechModel> load(const std::filesystem::path& directory, std::stop_token stop) = 0;

    // Upper bound of scratch memory kept between calls, and a way to hand it all back.
    virtual void setCacheLimit(std::size_t bytes) = 0;
    virtual void clearCache() = 0;
};

} // namespace murvel::asr
