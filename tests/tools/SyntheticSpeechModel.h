#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace murvel::asr::synthetic {

// Sizes of a Qwen3-ASR style model.
struct ModelShape {
    int audioWidth, audioLayers, audioHeads, audioFfn, downsampleChannels, windowInfer;
    int hidden, intermediate, layers, heads, kvHeads, headDim, vocab, groupSize;

    static ModelShape tiny();
    // The published 0.6B model.
    static ModelShape small();
    // The published 1.7B model, the standard pack.
    static ModelShape large();
};

struct TensorSpec {
    std::string name;
    std::string dtype;
    std::vector<int64_t> shape;
};

// A model with random weights in the voice pack's file format: nested config.json with the 8-bit
// quantization entry, model.safetensors with 8-bit text weights and BF16 everything else, and a
// byte-level tokenizer. Tensor contents follow from the seed and the name alone, so they can be
// written as a stream and read back one at a time.
class SyntheticModel {
public:
    SyntheticModel(const ModelShape& shape, uint64_t seed);

    const ModelShape& shape() const { return shape_; }
    const std::vector<TensorSpec>& tensors() const { return tensors_; }

    // For broken files: store a tensor with another dtype or shape, or leave it out.
    void setStored(const std::string& name, const std::string& dtype, std::vector<int64_t> shape);
    void remove(const std::string& name);
    // Gives the model its own 8-bit output head instead of the tied embedding.
    void addSeparateHead();
    bool has(const std::string& name) const;

    void write(const std::filesystem::path& directory) const;
    std::string configJson() const;

    // What the file holds as plain floats: `<module>.weight` of an 8-bit module is dequantised.
    std::vector<float> values(const std::string& name) const;

private:
    const TensorSpec& spec(const std::string& name) const;
    std::string bytes(const TensorSpec& spec) const;
    void writeWeights(const std::filesystem::path& file) const;
    void writeTokenizer(const std::filesystem::path& directory) const;

    ModelShape shape_;
    uint64_t seed_;
    std::vector<TensorSpec> tensors_;
    bool tied_ = true;
};

} // namespace murvel::asr::synthetic
