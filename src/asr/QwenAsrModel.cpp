#include "asr/QwenAsrModel.h"

#include "asr/GenerationFiles.h"
#include "asr/SpeechModelRuntime.h"
#include "asr/WeightLoader.h"

#include <stdexcept>

namespace murvel::asr {

namespace {

// The tokenizer is optional as a whole; a half-present one is a broken pack.
std::unique_ptr<Tokenizer> loadTokenizer(const std::filesystem::path& directory, const ModelConfig& config)
{
    const bool vocab = std::filesystem::exists(directory / Tokenizer::vocabFileName);
    const bool merges = std::filesystem::exists(directory / Tokenizer::mergesFileName);
    if (!vocab && !merges)
        return nullptr;
    return std::make_unique<Tokenizer>(Tokenizer::load(directory, config.text.vocabSize));
}

} // namespace

QwenAsrModel::QwenAsrModel(const std::filesystem::path& directory, std::shared_ptr<ThreadPool> pool,
                           std::shared_ptr<ScratchMemory> scratch, std::stop_token stop, InstructionSet isa)
    : pool_(std::move(pool))
    , scratch_(std::move(scratch))
    , kernels_(*pool_, isa, scratch_)
    , config_(ModelConfig::load(directory / "config.json"))
    , store_(directory)
    , tokenizer_(loadTokenizer(directory, config_))
{
    if (tokenizer_) {
        prompt_.emplace(*tokenizer_, config_);
        checkGenerationFiles(directory, *tokenizer_);
    }
    const WeightLoader weights(store_, config_.quantization, stop);
    encoder_.emplace(config_.audio, weights);
    decoder_.emplace(config_.text, weights);
}

AudioFeatures QwenAsrModel::audioFeatures(std::span<const float> samples) const
{
    AudioFeatures features;
    features.values = frontEnd_.compute(samples);
    features.frames = LogMelFrontEnd::frameCount(samples.size());
    features.mask.assign(std::size_t(features.frames), 1);
    features.audioTokenCount = LogMelFrontEnd::audioTokenCount(features.frames);
    return features;
}

std::vector<int32_t> QwenAsrModel::promptTokenIds(int audioTokenCount, std::string_view context,
                                                  std::string_view language) const
{
    if (!prompt_)
        throw std::logic_error("the voice pack has no tokenizer");
    return prompt_->build(audioTokenCount, context, language);
}

std::unique_ptr<DecoderCache> QwenAsrModel::newCache() const
{
    return decoder_->newCache();
}

std::vector<float> QwenAsrModel::encodeAudio(const AudioFeatures& features)
{
    if (features.frames < 0
        || features.values.size() != std::size_t(features.frames) * std::size_t(config_.audio.numMelBins))
        throw std::invalid_argument("audio features do not match the model's mel bins");
    return encoder_->encode(features.values.data(), features.frames, kernels_, *scratch_);
}

void QwenAsrModel::placeAudio(std::span<const int32_t> tokenIds, const AudioFeatures& audio,
                              std::vector<float>& hidden)
{
    const std::vector<float> embeddings = encodeAudio(audio);
    const int width = decoder_->hiddenSize();
    const std::size_t rows = embeddings.size() / std::size_t(width);
    std::size_t next = 0;
    for (std::size_t i = 0; i < tokenIds.size(); ++i) {
        if (tokenIds[i] != config_.audioTokenId)
            continue;
        if (next == rows)
            throw std::invalid_argument("the prompt has more audio placeholders than the audio has tokens");
        std::copy_n(embeddings.data() + next * width, width, hidden.data() + i * width);
        ++next;
    }
    if (next != rows)
        throw std::invalid_argument("the prompt has fewer audio placeholders than the audio has tokens");
}

std::vector<float> QwenAsrModel::forward(std::span<const int32_t> tokenIds, const AudioFeatures* audio,
                                         DecoderCache& cache)
{
    auto* keyValues = dynamic_cast<KeyValueCache*>(&cache);
    if (!keyValues)
        throw std::invalid_argument("the cache was not made by this model");
    if (tokenIds.empty())
        throw std::invalid_argument("no tokens to run");
    std::vector<float> hidden = decoder_->embed(tokenIds);
    if (audio)
        placeAudio(tokenIds, *audio, hidden);
    return decoder_->forward(hidden.data(), int(tokenIds.size()), *keyValues, kernels_, *scratch_);
}

std::string QwenAsrModel::decodeTokens(std::span<const int32_t> ids) const
{
    if (!tokenizer_)
        throw std::logic_error("the voice pack has no tokenizer");
    return tokenizer_->decode(ids, true);
}

} // namespace murvel::asr
