#pragma once

#include "asr/AudioEncoder.h"
#include "asr/LogMelFrontEnd.h"
#include "asr/MatrixKernels.h"
#include "asr/ModelConfig.h"
#include "asr/PromptBuilder.h"
#include "asr/ScratchMemory.h"
#include "asr/SpeechModel.h"
#include "asr/TensorStore.h"
#include "asr/TextDecoder.h"
#include "asr/ThreadPool.h"
#include "asr/Tokenizer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

namespace murvel::asr {

// A Qwen3-ASR voice pack loaded from its directory: the weights stay in the mapped files.
class QwenAsrModel : public SpeechModel {
public:
    // Throws LoadError naming the file at fault.
    QwenAsrModel(const std::filesystem::path& directory, std::shared_ptr<ThreadPool> pool,
                 std::shared_ptr<ScratchMemory> scratch, std::stop_token stop,
                 InstructionSet isa = bestInstructionSet());

    const ModelConfig& config() const { return config_; }

    bool hasTokenizer() const override { return tokenizer_ != nullptr; }
    AudioFeatures audioFeatures(std::span<const float> samples) const override;
    std::vector<int32_t> promptTokenIds(int audioTokenCount, std::string_view context,
                                        std::string_view language) const override;
    std::unique_ptr<DecoderCache> newCache() const override;
    std::vector<float> forward(std::span<const int32_t> tokenIds, const AudioFeatures* audio,
                               DecoderCache& cache) override;
    std::string decodeTokens(std::span<const int32_t> ids) const override;

    // [tokens][hidden] audio embeddings of `features`.
    std::vector<float> encodeAudio(const AudioFeatures& features);

private:
    void placeAudio(std::span<const int32_t> tokenIds, const AudioFeatures& audio, std::vector<float>& hidden);

    std::shared_ptr<ThreadPool> pool_;
    std::shared_ptr<ScratchMemory> scratch_;
    MatrixKernels kernels_;
    ModelConfig config_;
    TensorStore store_;
    std::unique_ptr<Tokenizer> tokenizer_;
    std::optional<PromptBuilder> prompt_;
    LogMelFrontEnd frontEnd_;
    std::optional<AudioEncoder> encoder_;
    std::optional<TextDecoder> decoder_;
};

} // namespace murvel::asr
