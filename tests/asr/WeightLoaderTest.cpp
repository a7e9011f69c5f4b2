#include "asr/WeightLoader.h"

#include "AsrTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace murvel::asr {
namespace {

using testfiles::rawBytes;
using testfiles::TemporaryFolder;

struct Tensor {
    std::string name, dtype, shape, bytes;
};

std::string packOf(const std::vector<Tensor>& tensors)
{
    std::string header = "{", data;
    for (const Tensor& t : tensors) {
        header += (header.size() > 1 ? "," : "") + ("\"" + t.name + "\":{\"dtype\":\"" + t.dtype + "\",\"shape\":" + t.shape
                                                   + ",\"data_offsets\":[" + std::to_string(data.size()) + ","
                                                   + std::to_string(data.size() + t.bytes.size()) + "]}");
        data += t.bytes;
    }
    return testfiles::safetensorsBytes(header + "}", data);
}

// BF16 of small exact values.
std::vector<uint16_t> bf16Of(const std::vector<float>& values)
{
    std::vector<uint16_t> halves;
    for (float v : values)
        halves.push_back(floatToBf16(v));
    return halves;
}

// The matrices share one buffer of scale and bias words that the loader sizes from the pack: each
// must read its own groups, and keep them once the loader is gone, as a model's matrices outlive it.
TEST(WeightLoaderTest, EachEightBitMatrixKeepsItsOwnScalesAndBiasesAfterTheLoaderIsGone)
{
    TemporaryFolder folder;
    // Groups of two codes: `a` is 2 x 4 (four groups), `b` 1 x 4 (two groups).
    folder.write("model.safetensors",
                 packOf({{"a.weight", "U32", "[2,1]", rawBytes(std::vector<uint32_t>{0x04030201u, 0x08070605u})},
                         {"a.scales", "BF16", "[2,2]", rawBytes(bf16Of({1, 2, 4, 8}))},
                         {"a.biases", "BF16", "[2,2]", rawBytes(bf16Of({0, -1, 0.5f, 3}))},
                         {"b.weight", "U32", "[1,1]", rawBytes(std::vector<uint32_t>{0x0a000102u})},
                         {"b.scales", "BF16", "[1,2]", rawBytes(bf16Of({-0.5f, 0.25f}))},
                         {"b.biases", "BF16", "[1,2]", rawBytes(bf16Of({16, -16}))}}));
    const TensorStore store(folder.path());
    WeightMatrix a, b;
    {
        const WeightLoader loader(store, QuantizationConfig{true, 2, 8, "affine"}, {});
        a = loader.matrix("a", 2, 4);
        b = loader.matrix("b", 1, 4);
    }
    std::vector<float> row(4);
    a.readRow(0, 0, 4, row.data());
    EXPECT_EQ(row, (std::vector<float>{1, 2, 5, 7}));
    a.readRow(1, 0, 4, row.data());
    EXPECT_EQ(row, (std::vector<float>{20.5f, 24.5f, 59, 67}));
    b.readRow(0, 0, 4, row.data());
    EXPECT_EQ(row, (std::vector<float>{15, 15.5f, -16, -13.5f}));
}

} // namespace
} // namespace murvel::asr
