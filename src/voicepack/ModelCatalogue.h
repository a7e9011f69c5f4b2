#pragma once

#include "voicepack/QwenModel.h"
#include "voicepack/VoicePackSize.h"

#include <array>
#include <optional>

namespace murvel {

// Which model each voice pack size stands for. Services take one so that tests can put small
// models of their own in place of the compiled-in ones.
class ModelCatalogue {
public:
    // The compiled-in models (VoicePackSize::model).
    static const ModelCatalogue& builtIn();

    // This catalogue with `model` for `size`; none when the model's paths could leave its folder
    // (removing a pack deletes the repository folder above its directory).
    std::optional<ModelCatalogue> replacing(VoicePackSize size, QwenModel model) const;

    const QwenModel& model(VoicePackSize size) const { return m_models[size]; }

private:
    explicit ModelCatalogue(std::array<QwenModel, 2> models) : m_models(std::move(models)) {}

    std::array<QwenModel, 2> m_models;
};

} // namespace murvel
