#pragma once

#include "asr/MappedFile.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murvel::asr {

enum class DType { BF16, F16, F32, U32 };

std::size_t dtypeSize(DType dtype);
std::string_view dtypeName(DType dtype);

// One tensor of a mapped file. `bytes` is little-endian, row-major and may be unaligned: copy, never cast.
struct TensorView {
    std::string name;
    DType dtype = DType::F32;
    std::vector<int64_t> shape;
    std::span<const std::byte> bytes;

    int64_t elementCount() const;
    int64_t rows() const { return shape.empty() ? 1 : shape.front(); }
    int64_t columns() const { return shape.empty() ? 1 : shape.back(); }
};

// A memory-mapped safetensors file. Construction checks the whole header against the file size, so every
// view handed out lies inside the mapping; any fault is a LoadError naming the file.
class SafeTensorsFile {
public:
    explicit SafeTensorsFile(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return file_.path(); }
    std::string fileName() const { return file_.path().filename().string(); }

    const std::map<std::string, TensorView, std::less<>>& tensors() const { return tensors_; }
    const std::map<std::string, std::string, std::less<>>& metadata() const { return metadata_; }

    const TensorView* find(std::string_view name) const;
    // Throws LoadError when the tensor is absent.
    const TensorView& tensor(std::string_view name) const;
    // Throws LoadError when the tensor is absent or has another shape or dtype.
    const TensorView& tensor(std::string_view name, std::initializer_list<DType> dtypes,
                             std::span<const int64_t> shape) const;
    const TensorView& tensor(std::string_view name, std::initializer_list<DType> dtypes,
                             std::initializer_list<int64_t> shape) const;

private:
    void readHeader();

    MappedFile file_;
    std::map<std::string, TensorView, std::less<>> tensors_;
    std::map<std::string, std::string, std::less<>> metadata_;
};

// Widening copies of 16-bit floats.
inline float bf16ToFloat(uint16_t bits)
{
    return std::bit_cast<float>(static_cast<uint32_t>(bits) << 16);
}
float f16ToFloat(uint16_t bits);
// The nearest BF16 or IEEE half, ties to even; exact for a value widened from one.
uint16_t floatToBf16(float value);
uint16_t floatToF16(float value);
// Copies a BF16/F16/F32 tensor into floats.
std::vector<float> toFloats(const TensorView& tensor);

} // namespace murvel::asr
