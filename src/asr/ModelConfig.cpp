#include "asr/ModelConfig.h"

#include "asr/JsonDocument.h"

namespace murvel::asr {

namespace {

using simdjson::dom::object;

// Far above every real pack (the largest size is the 151936-token vocabulary) and far enough below
// INT_MAX that the runtime's products of two sizes are checked once, here, instead of overflowing.
constexpr int64_t maxSize = int64_t{1} << 20;

int positiveInt(const JsonDocument& document, object parent, std::string_view key, std::string_view where)
{
    const int64_t value = document.integer(parent, key, where);
    if (value <= 0 || value > maxSize)
        document.fail(std::string(where) + "." + std::string(key) + " must be a positive integer up to "
                      + std::to_string(maxSize));
    return static_cast<int>(value);
}

void requireProductInRange(const JsonDocument& document, int64_t left, int64_t right, std::string_view what)
{
    if (left * right > maxSize)
        document.fail(std::string(what) + " is larger than " + std::to_string(maxSize));
}

int positiveIntOr(const JsonDocument& document, object parent, std::string_view key, std::string_view where,
                  int fallback)
{
    return document.member(parent, key) ? positiveInt(document, parent, key, where) : fallback;
}

void require(const JsonDocument& document, bool condition, std::string_view what)
{
    if (!condition)
        document.fail(what);
}

AudioEncoderConfig readAudio(const JsonDocument& document, object thinker)
{
    constexpr std::string_view where = "thinker_config.audio_config";
    const auto audio = document.objectMember(thinker, "audio_config", "thinker_config");
    AudioEncoderConfig config;
    config.numMelBins = positiveInt(document, audio, "num_mel_bins", where);
    config.dModel = positiveInt(document, audio, "d_model", where);
    config.encoderLayers = positiveInt(document, audio, "encoder_layers", where);
    config.encoderAttentionHeads = positiveInt(document, audio, "encoder_attention_heads", where);
    config.encoderFfnDim = positiveInt(document, audio, "encoder_ffn_dim", where);
    config.downsampleHiddenSize = positiveInt(document, audio, "downsample_hidden_size", where);
    config.outputDim = positiveInt(document, audio, "output_dim", where);
    config.nWindow = positiveInt(document, audio, "n_window", where);
    config.nWindowInfer = positiveInt(document, audio, "n_window_infer", where);
    config.convChunksize = positiveIntOr(document, audio, "conv_chunksize", where, 500);
    config.maxSourcePositions = positiveInt(document, audio, "max_source_positions", where);
    config.activationFunction = document.member(audio, "activation_function")
        ? std::string(document.string(audio, "activation_function", where))
        : "gelu";
    config.scaleEmbedding = document.optionalBool(audio, "scale_embedding", where).value_or(false);

    require(document, config.numMelBins == 128, "audio_config.num_mel_bins must be 128");
    require(document, config.dModel % 2 == 0, "audio_config.d_model must be even");
    require(document, config.dModel % config.encoderAttentionHeads == 0,
            "audio_config.d_model is not a multiple of encoder_attention_heads");
    require(document, config.activationFunction == "gelu", "audio_config.activation_function must be gelu");
    require(document, !config.scaleEmbedding, "audio_config.scale_embedding is not supported");
    requireProductInRange(document, 2, config.nWindow, "audio_config.n_window * 2");
    require(document, config.nWindowInfer % (2 * config.nWindow) == 0,
            "audio_config.n_window_infer is not a multiple of 2 * n_window");
    return config;
}

std::vector<int> readMropeSection(const JsonDocument& document, object text)
{
    std::vector<int> section;
    const auto scaling = document.member(text, "rope_scaling");
    if (!scaling)
        return section;
    const auto scalingObject = document.object(*scaling, "text_config.rope_scaling");
    const auto list = document.member(scalingObject, "mrope_section");
    if (!list)
        return section;
    simdjson::dom::array entries;
    if (list->get_array().get(entries) != simdjson::SUCCESS)
        document.fail("text_config.rope_scaling.mrope_section is not a list");
    for (const auto entry : entries) {
        int64_t value = 0;
        if (entry.get_int64().get(value) != simdjson::SUCCESS || value < 0 || value > 4096)
            document.fail("text_config.rope_scaling.mrope_section holds an invalid entry");
        section.push_back(static_cast<int>(value));
    }
    return section;
}

TextDecoderConfig readText(const JsonDocument& document, object thinker)
{
    constexpr std::string_view where = "thinker_config.text_config";
    const auto text = document.objectMember(thinker, "text_config", "thinker_config");
    TextDecoderConfig config;
    config.hiddenSize = positiveInt(document, text, "hidden_size", where);
    config.intermediateSize = positiveInt(document, text, "intermediate_size", where);
    config.numHiddenLayers = positiveInt(document, text, "num_hidden_layers", where);
    config.numAttentionHeads = positiveInt(document, text, "num_attention_heads", where);
    config.numKeyValueHeads = positiveInt(document, text, "num_key_value_heads", where);
    config.headDim = positiveInt(document, text, "head_dim", where);
    config.hiddenAct = document.member(text, "hidden_act") ? std::string(document.string(text, "hidden_act", where))
                                                           : "silu";
    config.rmsNormEps = document.number(text, "rms_norm_eps", where);
    config.ropeTheta = document.number(text, "rope_theta", where);
    config.mropeSection = readMropeSection(document, text);
    config.maxPositionEmbeddings = positiveIntOr(document, text, "max_position_embeddings", where, 65536);
    config.vocabSize = positiveInt(document, text, "vocab_size", where);
    config.tieWordEmbeddings = document.optionalBool(text, "tie_word_embeddings", where).value_or(true);
    config.attentionBias = document.optionalBool(text, "attention_bias", where).value_or(false);

    require(document, config.numAttentionHeads % config.numKeyValueHeads == 0,
            "text_config.num_attention_heads is not a multiple of num_key_value_heads");
    require(document, config.headDim % 2 == 0, "text_config.head_dim must be even");
    requireProductInRange(document, config.numAttentionHeads, config.headDim,
                          "text_config.num_attention_heads * head_dim");
    require(document, config.hiddenAct == "silu", "text_config.hidden_act must be silu");
    require(document, config.rmsNormEps > 0 && config.rmsNormEps < 1, "text_config.rms_norm_eps is out of range");
    require(document, config.ropeTheta > 1, "text_config.rope_theta is out of range");
    require(document, !config.attentionBias, "text_config.attention_bias is not supported");
    return config;
}

QuantizationConfig readQuantization(const JsonDocument& document, object root)
{
    QuantizationConfig config;
    const auto entry = document.member(root, "quantization");
    if (!entry)
        return config;
    const auto quantization = document.object(*entry, "quantization");
    config.present = true;
    config.groupSize = positiveInt(document, quantization, "group_size", "quantization");
    config.bits = positiveInt(document, quantization, "bits", "quantization");
    config.mode = document.member(quantization, "mode") ? std::string(document.string(quantization, "mode", "quantization"))
                                                        : "affine";
    require(document, config.bits == 8, "quantization.bits " + std::to_string(config.bits) + " is not supported (8 only)");
    require(document, config.mode == "affine", "quantization.mode " + config.mode + " is not supported (affine only)");
    require(document, config.groupSize % 4 == 0, "quantization.group_size must be a multiple of 4");
    // Per-module overrides are objects keyed by module path; only the uniform layout is supported.
    for (const auto field : quantization) {
        simdjson::dom::object override;
        if (field.value.get_object().get(override) != simdjson::SUCCESS)
            continue;
        const auto bits = document.member(override, "bits");
        const auto group = document.member(override, "group_size");
        int64_t value = 0;
        if ((bits && (bits->get_int64().get(value) != simdjson::SUCCESS || value != config.bits))
            || (group && (group->get_int64().get(value) != simdjson::SUCCESS || value != config.groupSize)))
            document.fail("quantization." + std::string(field.key) + " overrides the bit width or group size");
    }
    return config;
}

std::vector<std::string> readLanguages(const JsonDocument& document, object root)
{
    std::vector<std::string> languages;
    const auto list = document.member(root, "support_languages");
    if (!list)
        return languages;
    simdjson::dom::array entries;
    if (list->get_array().get(entries) != simdjson::SUCCESS)
        document.fail("support_languages is not a list");
    for (const auto entry : entries) {
        std::string_view name;
        if (entry.get_string().get(name) != simdjson::SUCCESS)
            document.fail("support_languages holds a non-string entry");
        languages.emplace_back(name);
    }
    return languages;
}

int32_t tokenId(const JsonDocument& document, object thinker, std::string_view key, int vocabSize)
{
    const int id = positiveInt(document, thinker, key, "thinker_config");
    require(document, id < vocabSize, "thinker_config." + std::string(key) + " lies outside the vocabulary");
    return id;
}

} // namespace

ModelConfig ModelConfig::load(const std::filesystem::path& file)
{
    return parse(JsonDocument::readText(file), file.filename().string());
}

ModelConfig ModelConfig::parse(std::string_view json, std::string fileName)
{
    const auto document = JsonDocument::parse(json, std::move(fileName));
    const auto root = document.object(document.root(), "");
    const auto thinker = document.objectMember(root, "thinker_config", "");

    ModelConfig config;
    config.audio = readAudio(document, thinker);
    config.text = readText(document, thinker);
    config.quantization = readQuantization(document, root);
    config.audioTokenId = tokenId(document, thinker, "audio_token_id", config.text.vocabSize);
    config.audioStartTokenId = tokenId(document, thinker, "audio_start_token_id", config.text.vocabSize);
    config.audioEndTokenId = tokenId(document, thinker, "audio_end_token_id", config.text.vocabSize);
    config.dtype = document.member(thinker, "dtype") ? std::string(document.string(thinker, "dtype", "thinker_config"))
                                                     : "bfloat16";
    config.supportedLanguages = readLanguages(document, root);

    require(document, config.audio.outputDim == config.text.hiddenSize,
            "audio_config.output_dim differs from text_config.hidden_size");
    require(document, !config.quantization.present || config.text.hiddenSize % config.quantization.groupSize == 0,
            "text_config.hidden_size is not a multiple of quantization.group_size");
    return config;
}

} // namespace murvel::asr
