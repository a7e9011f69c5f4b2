#include "SyntheticSpeechModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace murvel::asr::synthetic {

namespace {

constexpr int melBins = 128;
constexpr int window = 50;

uint64_t splitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

uint64_t nameHash(const std::string& name)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Uniform in [-1, 1).
float uniform(uint64_t& state)
{
    return float(double(splitMix(state) >> 11) * 0x1.0p-53 * 2.0 - 1.0);
}

uint16_t toBf16(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return uint16_t((bits + 0x8000u) >> 16);
}

float fromBf16(uint16_t bits)
{
    const uint32_t wide = uint32_t(bits) << 16;
    float value;
    std::memcpy(&value, &wide, 4);
    return value;
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string moduleOf(const std::string& name)
{
    return name.substr(0, name.rfind('.'));
}

// GPT-2's printable stand-in for every byte.
std::string byteText(int b)
{
    int codePoint = b;
    if (!((b >= 33 && b <= 126) || (b >= 161 && b <= 172) || b >= 174)) {
        int n = 0;
        for (int c = 0; c < b; ++c)
            if (!((c >= 33 && c <= 126) || (c >= 161 && c <= 172) || c >= 174))
                ++n;
        codePoint = 256 + n;
    }
    std::string text;
    if (codePoint < 0x80) {
        text += char(codePoint);
    } else {
        text += char(0xc0 | (codePoint >> 6));
        text += char(0x80 | (codePoint & 0x3f));
    }
    return text;
}

std::string jsonEscaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out;
}

int convFrequencies()
{
    int f = melBins;
    for (int i = 0; i < 3; ++i)
        f = (f + 1) / 2;
    return f;
}

} // namespace

ModelShape ModelShape::tiny()
{
    return {32, 2, 4, 64, 8, 200, 64, 128, 2, 4, 2, 16, 151936, 64};
}

ModelShape ModelShape::small()
{
    return {896, 18, 14, 3584, 480, 800, 1024, 3072, 28, 16, 8, 128, 151936, 64};
}

ModelShape ModelShape::large()
{
    return {1024, 24, 16, 4096, 480, 800, 2048, 6144, 28, 16, 8, 128, 151936, 64};
}

SyntheticModel::SyntheticModel(const ModelShape& s, uint64_t seed) : shape_(s), seed_(seed)
{
    const auto add = [this](std::string name, std::string dtype, std::vector<int64_t> shape) {
        tensors_.push_back({std::move(name), std::move(dtype), std::move(shape)});
    };
    const auto dense = [&](const std::string& module, int64_t rows, int64_t cols, bool bias) {
        add(module + ".weight", "BF16", {rows, cols});
        if (bias)
            add(module + ".bias", "BF16", {rows});
    };
    const auto quantized = [&](const std::string& module, int64_t rows, int64_t cols) {
        add(module + ".weight", "U32", {rows, cols / 4});
        add(module + ".scales", "BF16", {rows, cols / s.groupSize});
        add(module + ".biases", "BF16", {rows, cols / s.groupSize});
    };
    const auto norm = [&](const std::string& module, int64_t size, bool bias) {
        add(module + ".weight", "BF16", {size});
        if (bias)
            add(module + ".bias", "BF16", {size});
    };

    const int64_t c = s.downsampleChannels;
    add("audio_tower.conv2d1.weight", "BF16", {c, 3, 3, 1});
    add("audio_tower.conv2d1.bias", "BF16", {c});
    for (const char* conv : {"audio_tower.conv2d2", "audio_tower.conv2d3"}) {
        add(std::string(conv) + ".weight", "BF16", {c, 3, 3, c});
        add(std::string(conv) + ".bias", "BF16", {c});
    }
    dense("audio_tower.conv_out", s.audioWidth, c * convFrequencies(), false);
    for (int i = 0; i < s.audioLayers; ++i) {
        const std::string p = "audio_tower.layers." + std::to_string(i) + ".";
        for (const char* proj : {"q_proj", "k_proj", "v_proj", "out_proj"})
            dense(p + "self_attn." + proj, s.audioWidth, s.audioWidth, true);
        norm(p + "self_attn_layer_norm", s.audioWidth, true);
        dense(p + "fc1", s.audioFfn, s.audioWidth, true);
        dense(p + "fc2", s.audioWidth, s.audioFfn, true);
        norm(p + "final_layer_norm", s.audioWidth, true);
    }
    norm("audio_tower.ln_post", s.audioWidth, true);
    dense("audio_tower.proj1", s.audioWidth, s.audioWidth, true);
    dense("audio_tower.proj2", s.hidden, s.audioWidth, true);

    quantized("model.embed_tokens", s.vocab, s.hidden);
    for (int i = 0; i < s.layers; ++i) {
        const std::string p = "model.layers." + std::to_string(i) + ".";
        norm(p + "input_layernorm", s.hidden, false);
        norm(p + "post_attention_layernorm", s.hidden, false);
        norm(p + "self_attn.q_norm", s.headDim, false);
        norm(p + "self_attn.k_norm", s.headDim, false);
        quantized(p + "self_attn.q_proj", s.heads * s.headDim, s.hidden);
        quantized(p + "self_attn.k_proj", s.kvHeads * s.headDim, s.hidden);
        quantized(p + "self_attn.v_proj", s.kvHeads * s.headDim, s.hidden);
        quantized(p + "self_attn.o_proj", s.hidden, s.heads * s.headDim);
        quantized(p + "mlp.gate_proj", s.intermediate, s.hidden);
        quantized(p + "mlp.up_proj", s.intermediate, s.hidden);
        quantized(p + "mlp.down_proj", s.hidden, s.intermediate);
    }
    norm("model.norm", s.hidden, false);
}

const TensorSpec& SyntheticModel::spec(const std::string& name) const
{
    for (const auto& t : tensors_)
        if (t.name == name)
            return t;
    throw std::invalid_argument("no tensor " + name);
}

void SyntheticModel::setStored(const std::string& name, const std::string& dtype, std::vector<int64_t> shape)
{
    for (auto& t : tensors_)
        if (t.name == name) {
            t.dtype = dtype;
            t.shape = std::move(shape);
            return;
        }
    throw std::invalid_argument("no tensor " + name);
}

void SyntheticModel::addSeparateHead()
{
    const int64_t groups = shape_.hidden / shape_.groupSize;
    tensors_.push_back({"lm_head.weight", "U32", {shape_.vocab, shape_.hidden / 4}});
    tensors_.push_back({"lm_head.scales", "BF16", {shape_.vocab, groups}});
    tensors_.push_back({"lm_head.biases", "BF16", {shape_.vocab, groups}});
    tied_ = false;
}

bool SyntheticModel::has(const std::string& name) const
{
    return std::any_of(tensors_.begin(), tensors_.end(), [&](const TensorSpec& t) { return t.name == name; });
}

void SyntheticModel::remove(const std::string& name)
{
    std::erase_if(tensors_, [&](const TensorSpec& t) { return t.name == name; });
}

std::string SyntheticModel::bytes(const TensorSpec& t) const
{
    int64_t count = 1;
    for (int64_t d : t.shape)
        count *= d;
    uint64_t state = seed_ ^ nameHash(t.name);
    const std::size_t elementSize = t.dtype == "U32" || t.dtype == "F32" ? 4 : t.dtype == "F64" ? 8 : 2;
    std::string out(std::size_t(count) * elementSize, '\0');
    if (t.dtype != "BF16") {
        for (std::size_t i = 0; i < out.size(); i += 8) {
            const uint64_t r = splitMix(state);
            std::memcpy(out.data() + i, &r, std::min<std::size_t>(8, out.size() - i));
        }
        return out;
    }
    // Weights spread so that activations keep a unit scale: ±sqrt(3/fan-in).
    const int64_t fanIn = t.shape.size() >= 2 ? count / t.shape[0] : 1;
    const float spread = std::sqrt(3.0f / float(fanIn));
    const bool quantScale = endsWith(t.name, ".scales");
    const bool quantBias = endsWith(t.name, ".biases");
    const bool normWeight = endsWith(t.name, "norm.weight") || endsWith(t.name, "ln_post.weight")
                            || endsWith(t.name, "layer_norm.weight");
    // Groups of an 8-bit matrix cover ±sqrt(3/columns); the embedding keeps unit values.
    const float codeSpread = t.name.starts_with("model.embed_tokens")
                                 ? 1.0f
                                 : std::sqrt(3.0f / float(t.shape.size() == 2 ? t.shape[1] * shape_.groupSize : 1));
    for (int64_t i = 0; i < count; ++i) {
        const float u = uniform(state);
        float value;
        if (quantScale)
            value = 2.0f * codeSpread / 255.0f * (1.0f + 0.1f * u);
        else if (quantBias)
            value = -codeSpread * (1.0f + 0.1f * u);
        else if (normWeight)
            value = 1.0f + 0.2f * u;
        else if (t.shape.size() == 1)
            value = 0.1f * u;
        else
            value = spread * u;
        const uint16_t bits = toBf16(value);
        std::memcpy(out.data() + 2 * i, &bits, 2);
    }
    return out;
}

std::vector<float> SyntheticModel::values(const std::string& name) const
{
    const TensorSpec& t = spec(name);
    const std::string raw = bytes(t);
    const auto bf16At = [](const std::string& data, std::size_t i) {
        uint16_t bits;
        std::memcpy(&bits, data.data() + 2 * i, 2);
        return fromBf16(bits);
    };
    if (t.dtype == "BF16") {
        std::vector<float> out(raw.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = bf16At(raw, i);
        return out;
    }
    // 8-bit: code k of a row is byte k of the row's packed words.
    const std::string module = moduleOf(name);
    const std::string scales = bytes(spec(module + ".scales"));
    const std::string biases = bytes(spec(module + ".biases"));
    const int64_t rows = t.shape[0];
    const int64_t cols = t.shape[1] * 4;
    const int64_t groups = cols / shape_.groupSize;
    std::vector<float> out(std::size_t(rows * cols));
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t k = 0; k < cols; ++k) {
            const std::size_t g = std::size_t(r * groups + k / shape_.groupSize);
            out[std::size_t(r * cols + k)] =
                bf16At(scales, g) * float(uint8_t(raw[std::size_t(r * cols + k)])) + bf16At(biases, g);
        }
    return out;
}

std::string SyntheticModel::configJson() const
{
    const ModelShape& s = shape_;
    std::ostringstream json;
    const std::string quant = "{\"bits\": 8, \"group_size\": " + std::to_string(s.groupSize) + ", \"mode\": \"affine\"}";
    json << "{\n  \"architectures\": [\"Qwen3ASRForConditionalGeneration\"],\n  \"model_type\": \"qwen3_asr\",\n"
         << "  \"quantization\": " << quant << ",\n  \"quantization_config\": " << quant << ",\n"
         << "  \"support_languages\": [\"Chinese\", \"English\"],\n  \"thinker_config\": {\n"
         << "    \"audio_config\": {\"activation_function\": \"gelu\", \"conv_chunksize\": 500, \"d_model\": "
         << s.audioWidth << ", \"downsample_hidden_size\": " << s.downsampleChannels
         << ", \"encoder_attention_heads\": " << s.audioHeads << ", \"encoder_ffn_dim\": " << s.audioFfn
         << ", \"encoder_layers\": " << s.audioLayers << ", \"max_source_positions\": 1500, \"n_window\": " << window
         << ", \"n_window_infer\": " << s.windowInfer << ", \"num_mel_bins\": " << melBins << ", \"output_dim\": "
         << s.hidden << ", \"scale_embedding\": false},\n"
         << "    \"audio_end_token_id\": 151670, \"audio_start_token_id\": 151669, \"audio_token_id\": 151676,\n"
         << "    \"dtype\": \"bfloat16\", \"initializer_range\": 0.02,\n"
         << "    \"text_config\": {\"attention_bias\": false, \"head_dim\": " << s.headDim
         << ", \"hidden_act\": \"silu\", \"hidden_size\": " << s.hidden << ", \"intermediate_size\": " << s.intermediate
         << ", \"max_position_embeddings\": 65536, \"model_type\": \"qwen3\", \"num_attention_heads\": " << s.heads
         << ", \"num_hidden_layers\": " << s.layers << ", \"num_key_value_heads\": " << s.kvHeads
         << ", \"rms_norm_eps\": 1e-06, \"rope_scaling\": {\"interleaved\": true, \"mrope_interleaved\": true, "
            "\"mrope_section\": [24, 20, 20], \"rope_type\": \"default\", \"type\": \"default\"}, \"rope_theta\": 1000000, "
            "\"tie_word_embeddings\": "
         << (tied_ ? "true" : "false") << ", \"vocab_size\": " << s.vocab << "}\n  },\n  \"transformers_version\": \"4.57.6\"\n}\n";
    return json.str();
}

void SyntheticModel::writeWeights(const std::filesystem::path& file) const
{
    // Compact header with sorted names and no padding, so tensor data sits at odd offsets as in MLX files.
    std::map<std::string, const TensorSpec*> sorted;
    for (const auto& t : tensors_)
        sorted[t.name] = &t;
    std::string header = "{\"__metadata__\":{\"format\":\"mlx\"}";
    uint64_t offset = 0;
    for (const auto& [name, t] : sorted) {
        int64_t count = 1;
        for (int64_t d : t->shape)
            count *= d;
        const uint64_t size = uint64_t(count) * (t->dtype == "U32" || t->dtype == "F32" ? 4 : t->dtype == "F64" ? 8 : 2);
        header += ",\"" + name + "\":{\"dtype\":\"" + t->dtype + "\",\"shape\":[";
        for (std::size_t i = 0; i < t->shape.size(); ++i)
            header += (i ? "," : "") + std::to_string(t->shape[i]);
        header += "],\"data_offsets\":[" + std::to_string(offset) + "," + std::to_string(offset + size) + "]}";
        offset += size;
    }
    header += "}";
    std::ofstream out(file, std::ios::binary);
    const uint64_t length = header.size();
    out.write(reinterpret_cast<const char*>(&length), 8);
    out << header;
    for (const auto& [name, t] : sorted) {
        const std::string data = bytes(*t);
        out.write(data.data(), std::streamsize(data.size()));
    }
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

void SyntheticModel::writeTokenizer(const std::filesystem::path& directory) const
{
    // Every byte as its own token, and one merge.
    std::string vocab = "{";
    for (int b = 0; b < 256; ++b)
        vocab += (b ? ",\"" : "\"") + jsonEscaped(byteText(b)) + "\":" + std::to_string(b);
    vocab += ",\"" + byteText(' ') + "C\":256}";
    std::ofstream(directory / "vocab.json", std::ios::binary) << vocab;
    std::ofstream(directory / "merges.txt", std::ios::binary) << "#version: 0.2\n" << byteText(' ') << " C\n";
    std::filesystem::copy_file(MURVEL_ASR_TOKENIZER_CONFIG, directory / "tokenizer_config.json",
                               std::filesystem::copy_options::overwrite_existing);
    // A template of the same shape as a real pack's: system turn, audio placeholders, assistant turn.
    std::ofstream(directory / "chat_template.json", std::ios::binary)
        << R"({"chat_template": "{%- for m in messages -%}{%- if m.role == 'system' -%})"
           R"(<|im_start|>system\n{{ m.content }}<|im_end|>\n{%- else -%})"
           R"(<|im_start|>user\n<|audio_start|><|audio_pad|><|audio_end|><|im_end|>\n{%- endif -%})"
           R"({%- endfor -%}{%- if add_generation_prompt -%}<|im_start|>assistant\n{%- endif -%}"})";
    std::ofstream(directory / "generation_config.json", std::ios::binary)
        << R"({"eos_token_id": [151645, 151643], "do_sample": false})";
}

void SyntheticModel::write(const std::filesystem::path& directory) const
{
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "config.json", std::ios::binary) << configJson();
    writeWeights(directory / "model.safetensors");
    writeTokenizer(directory);
}

} // namespace murvel::asr::synthetic
