#pragma once

#include "asr/SafeTensorsFile.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace murvel::asr {

// How a weight matrix is stored in the model file.
enum class WeightFormat { f32, bf16, f16, affine8 };

// A read-only view of a linear layer's weights, [rows][cols] row-major, in the model file's own
// format. 8-bit weights keep their codes; element k of row r is scale·code + bias of its group.
class WeightMatrix {
public:
    WeightMatrix() = default;

    // `data` may be unaligned; it must outlive the matrix.
    static WeightMatrix dense(WeightFormat format, const void* data, int rows, int cols);
    static WeightMatrix affine8(const uint8_t* codes, int rows, int cols, int groupSize,
                                std::vector<float> scales, std::vector<float> biases);
    // The same with the group words packed into `words`, one per group, which `owner` keeps alive
    // for as long as the matrix or a copy of it is.
    static WeightMatrix affine8(const uint8_t* codes, int rows, int cols, int groupSize, std::span<const float> scales,
                                std::span<const float> biases, std::span<uint32_t> words,
                                std::shared_ptr<const void> owner);

    WeightFormat format() const { return format_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool empty() const { return rows_ == 0; }

    // Writes elements [k0, k0 + count) of row r as floats.
    void readRow(int r, int k0, int count, float* out) const;

    // 8-bit layout: codes row-major, one scale and one bias per group of `groupSize` columns,
    // held as BF16 side by side in one 32-bit word per group (the scale in the low half), row-major:
    // a decode step reads them as one stream of half the bytes of two float arrays. Voice packs
    // store them as BF16, so nothing is lost; other widths are rounded to it.
    int groupSize() const { return groupSize_; }
    const uint8_t* codes() const { return static_cast<const uint8_t*>(data_); }
    const uint32_t* groupWords() const { return groupWords_.get(); }
    // Of group g of row r, as index r·(cols / groupSize) + g.
    float scale(std::size_t group) const { return bf16ToFloat(uint16_t(groupWords()[group])); }
    float bias(std::size_t group) const { return bf16ToFloat(uint16_t(groupWords()[group] >> 16)); }

private:
    WeightFormat format_ = WeightFormat::f32;
    const void* data_ = nullptr;
    int rows_ = 0;
    int cols_ = 0;
    int groupSize_ = 0;
    std::shared_ptr<const uint32_t> groupWords_;
};

} // namespace murvel::asr
