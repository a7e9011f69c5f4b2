#include "asr/WeightMatrix.h"

#include "asr/SafeTensorsFile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace murvel::asr {

WeightMatrix WeightMatrix::dense(WeightFormat format, const void* data, int rows, int cols)
{
    if (format == WeightFormat::affine8)
        throw std::invalid_argument("8-bit weights need scales and biases");
    WeightMatrix m;
    m.format_ = format;
    m.data_ = data;
    m.rows_ = rows;
    m.cols_ = cols;
    return m;
}

WeightMatrix WeightMatrix::affine8(const uint8_t* codes, int rows, int cols, int groupSize,
                                   std::vector<float> scales, std::vector<float> biases)
{
    auto words = std::make_shared<std::vector<uint32_t>>(scales.size());
    return affine8(codes, rows, cols, groupSize, scales, biases, *words, words);
}

WeightMatrix WeightMatrix::affine8(const uint8_t* codes, int rows, int cols, int groupSize,
                                   std::span<const float> scales, std::span<const float> biases,
                                   std::span<uint32_t> words, std::shared_ptr<const void> owner)
{
    if (groupSize <= 0 || cols % groupSize != 0)
        throw std::invalid_argument("columns must be a multiple of the group size");
    const std::size_t groupCount = std::size_t(rows) * std::size_t(cols / groupSize);
    if (scales.size() != groupCount || biases.size() != groupCount || words.size() != groupCount)
        throw std::invalid_argument("one scale, one bias and one word per group");
    WeightMatrix m;
    m.format_ = WeightFormat::affine8;
    m.data_ = codes;
    m.rows_ = rows;
    m.cols_ = cols;
    m.groupSize_ = groupSize;
    for (std::size_t i = 0; i < groupCount; ++i)
        words[i] = uint32_t(floatToBf16(scales[i])) | uint32_t(floatToBf16(biases[i])) << 16;
    m.groupWords_ = std::shared_ptr<const uint32_t>(std::move(owner), words.data());
    return m;
}

void WeightMatrix::readRow(int r, int k0, int count, float* out) const
{
    const std::size_t start = std::size_t(r) * std::size_t(cols_) + std::size_t(k0);
    switch (format_) {
    case WeightFormat::f32:
        std::memcpy(out, static_cast<const char*>(data_) + start * 4, std::size_t(count) * 4);
        return;
    case WeightFormat::bf16:
    case WeightFormat::f16: {
        const auto* bytes = static_cast<const unsigned char*>(data_) + start * 2;
        if (format_ == WeightFormat::bf16) {
            for (int k = 0; k < count; ++k) {
                uint32_t wide = uint32_t(bytes[2 * k] | (bytes[2 * k + 1] << 8)) << 16;
                std::memcpy(out + k, &wide, sizeof wide);
            }
        } else {
            for (int k = 0; k < count; ++k)
                out[k] = f16ToFloat(uint16_t(bytes[2 * k] | (bytes[2 * k + 1] << 8)));
        }
        return;
    }
    case WeightFormat::affine8: {
        const uint8_t* code = codes() + start;
        const std::size_t groupRow = std::size_t(r) * std::size_t(cols_ / groupSize_);
        // Group by group, so the inner loop is a plain multiply-add.
        for (int k = 0; k < count;) {
            const int g = (k0 + k) / groupSize_;
            const int end = std::min(count, (g + 1) * groupSize_ - k0);
            const float scale = this->scale(groupRow + g);
            const float bias = this->bias(groupRow + g);
            for (; k < end; ++k)
                out[k] = scale * float(code[k]) + bias;
        }
        return;
    }
    }
}

} // namespace murvel::asr
