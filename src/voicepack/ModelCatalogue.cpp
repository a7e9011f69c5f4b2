#include "voicepack/ModelCatalogue.h"

namespace murvel {

const ModelCatalogue& ModelCatalogue::builtIn()
{
    static const ModelCatalogue catalogue(
        {VoicePackSize(VoicePackSize::standard).model(), VoicePackSize(VoicePackSize::light).model()});
    return catalogue;
}

std::optional<ModelCatalogue> ModelCatalogue::replacing(VoicePackSize size, QwenModel model) const
{
    if (!model.hasSafePaths())
        return std::nullopt;
    ModelCatalogue result = *this;
    result.m_models[size] = std::move(model);
    return result;
}

} // namespace murvel
