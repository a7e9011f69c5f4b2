#pragma once

#include "asr/GroupWordsBuffer.h"
#include "asr/ModelConfig.h"
#include "asr/TensorStore.h"
#include "asr/WeightMatrix.h"

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace murvel::asr {

// Hands out the tensors of a voice pack as the shapes the model expects, checking each against
// the config. A module is 8-bit when `<name>.scales` exists; its codes stay in the mapped file, and
// the scale and bias words of all of them share one buffer.
class WeightLoader {
public:
    WeightLoader(const TensorStore& store, const QuantizationConfig& quantization, std::stop_token stop);

    bool has(const std::string& name) const { return store_.contains(name); }

    // `<module>.weight` as [rows][cols], 8-bit or floats.
    WeightMatrix matrix(const std::string& module, int rows, int cols) const;
    // A float tensor of the given shape viewed as [rows][cols], for convolution kernels.
    WeightMatrix denseMatrix(const std::string& name, std::initializer_list<int64_t> shape, int rows, int cols) const;
    // A float vector of `size` elements, copied.
    std::vector<float> vector(const std::string& name, int size) const;

private:
    void throwIfStopped() const;
    WeightMatrix affineMatrix(const std::string& module, int rows, int cols) const;
    std::string fileOf(const std::string& name) const;

    const TensorStore& store_;
    QuantizationConfig quantization_;
    std::stop_token stop_;
    std::shared_ptr<GroupWordsBuffer> groupWords_;
};

} // namespace murvel::asr
