#include "app/MissingSpeechRuntime.h"

namespace murvel {

std::unique_ptr<asr::SpeechModel> MissingSpeechRuntime::load(const std::filesystem::path&, std::stop_token)
{
    throw asr::LoadError("this build of Murvel has no speech runtime, so no voice pack can be loaded");
}

} // namespace murvel
