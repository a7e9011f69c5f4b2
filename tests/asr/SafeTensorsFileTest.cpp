#include "AsrTestFiles.h"

#include "asr/SafeTensorsFile.h"
#include "asr/SpeechModelRuntime.h"
#include "asr/TensorStore.h"

#include <gmock/gmock.h>

#include <cmath>

namespace murvel::asr {
namespace {

using namespace ::testing;
using namespace murvel::asr::testfiles;

// Four tensors, deliberately stored out of name order and at odd offsets, as MLX writes them.
std::string validFile()
{
    const std::vector<uint16_t> bf16{0x3f80, 0xc000, 0x4040};            // 1, -2, 3
    const std::vector<uint16_t> f16{0x3c00, 0x0001, 0xc400};             // 1, 2^-24, -4
    const std::vector<float> f32{0.5f, -1.25f};
    const std::vector<uint32_t> u32{0x04030201u, 0xfffefdfcu};
    std::string data = "x" + rawBytes(f32) + rawBytes(bf16) + rawBytes(u32) + rawBytes(f16);
    const std::string header =
        R"({"__metadata__":{"format":"mlx"},)"
        R"("a.bf16":{"dtype":"BF16","shape":[3],"data_offsets":[9,15]},)"
        R"("b.f16":{"dtype":"F16","shape":[1,3],"data_offsets":[23,29]},)"
        R"("c.f32":{"dtype":"F32","shape":[2,1],"data_offsets":[1,9]},)"
        R"("d.u32":{"dtype":"U32","shape":[1,2],"data_offsets":[15,23]}})";
    return safetensorsBytes(header, data);
}

TEST(SafeTensorsFileTest, ReadsTensorsOfEverySupportedDtype)
{
    TemporaryFolder folder;
    const SafeTensorsFile file(folder.write("model.safetensors", validFile()));

    EXPECT_EQ(file.metadata().at("format"), "mlx");
    EXPECT_EQ(file.tensors().size(), 4u);
    EXPECT_EQ(toFloats(file.tensor("a.bf16")), (std::vector<float>{1.0f, -2.0f, 3.0f}));
    EXPECT_EQ(toFloats(file.tensor("b.f16")), (std::vector<float>{1.0f, std::ldexp(1.0f, -24), -4.0f}));
    EXPECT_EQ(toFloats(file.tensor("c.f32")), (std::vector<float>{0.5f, -1.25f}));

    const auto& packed = file.tensor("d.u32", {DType::U32}, {1, 2});
    ASSERT_EQ(packed.bytes.size(), 8u);
    EXPECT_EQ(static_cast<int>(packed.bytes[0]), 0x01); // little-endian words: codes in natural order
    EXPECT_EQ(static_cast<int>(packed.bytes[7]), 0xff);
    EXPECT_EQ(file.find("missing"), nullptr);
}

TEST(SafeTensorsFileTest, EmptyTensorsReadAsNoFloats)
{
    TemporaryFolder folder;
    const SafeTensorsFile file(folder.write(
        "model.safetensors", safetensorsBytes(R"({"e.f32":{"dtype":"F32","shape":[0],"data_offsets":[0,0]},)"
                                              R"("e.bf16":{"dtype":"BF16","shape":[2,0],"data_offsets":[0,0]}})",
                                              "")));
    EXPECT_TRUE(toFloats(file.tensor("e.f32")).empty());
    EXPECT_TRUE(toFloats(file.tensor("e.bf16")).empty());
}

// Narrowing to 16-bit floats rounds to nearest, ties to even, at the edges of each format too.
TEST(SafeTensorsFileTest, NarrowingTo16BitFloatsRoundsToNearestEven)
{
    struct Case {
        float value;
        uint16_t f16, bf16;
    };
    const float tiny = std::ldexp(1.0f, -24); // the smallest half
    const Case cases[] = {
        {1.0f, 0x3c00, 0x3f80},
        {-2.0f, 0xc000, 0xc000},
        {1.0f + std::ldexp(1.0f, -11), 0x3c00, 0x3f80},              // half a step above 1: ties go to even
        {1.0f + 3 * std::ldexp(1.0f, -11), 0x3c02, 0x3f80},          // a tie the other way for halves
        {1.0f + std::ldexp(1.0f, -8) + std::ldexp(1.0f, -20), 0x3c04, 0x3f81}, // past BF16's tie: up
        {65504.0f, 0x7bff, 0x4780},                                   // the largest half
        {65519.0f, 0x7bff, 0x4780},
        {65520.0f, 0x7c00, 0x4780},                                   // rounds past it: infinity
        {tiny, 0x0001, 0x3380},
        {tiny / 2, 0x0000, 0x3300},                                   // a tie below the smallest: to zero
        {tiny * 1.5f, 0x0002, 0x33c0},
        {-0.0f, 0x8000, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(floatToF16(c.value), c.f16);
        EXPECT_EQ(floatToBf16(c.value), c.bf16);
        EXPECT_EQ(f16ToFloat(floatToF16(c.value)), f16ToFloat(c.f16));
    }
    EXPECT_TRUE(std::isnan(f16ToFloat(floatToF16(std::nanf("")))));
    EXPECT_TRUE(std::isnan(bf16ToFloat(floatToBf16(std::nanf("")))));
}

TEST(SafeTensorsFileTest, ShapeAndDtypeChecksNameFileAndTensor)
{
    TemporaryFolder folder;
    const SafeTensorsFile file(folder.write("model.safetensors", validFile()));

    EXPECT_THAT([&] { file.tensor("c.f32", {DType::F32}, {1, 2}); },
                ThrowsMessage<LoadError>(AllOf(HasSubstr("model.safetensors"), HasSubstr("c.f32"), HasSubstr("[2, 1]"))));
    EXPECT_THAT([&] { file.tensor("c.f32", {DType::BF16, DType::F16}, {2, 1}); },
                ThrowsMessage<LoadError>(HasSubstr("dtype F32")));
    EXPECT_THAT([&] { file.tensor("model.norm.weight"); },
                ThrowsMessage<LoadError>(AllOf(HasSubstr("model.safetensors"), HasSubstr("model.norm.weight"))));
}

struct BadFile {
    const char* name;
    std::string bytes;
    const char* reason;
};

TEST(SafeTensorsFileTest, RejectsDamagedFilesWithoutReadingOutOfBounds)
{
    const std::string tensor = R"({"t":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})";
    const std::string full = safetensorsBytes(tensor, std::string(8, '\0'));
    const std::vector<BadFile> cases{
        {"empty", "", "too short"},
        {"short length", std::string(5, '\0'), "too short"},
        {"header past end", safetensorsBytes(tensor, "").substr(0, 20), "runs past the end"},
        {"huge header length", std::string(8, '\xff') + "{}", "runs past the end"},
        {"truncated data", full.substr(0, full.size() - 3), "outside the file"},
        {"malformed JSON", safetensorsBytes(R"({"t":{"dtype":"F32",)", ""), "malformed JSON"},
        {"not an object", safetensorsBytes("[1,2]", ""), "not an object"},
        {"unsupported dtype", safetensorsBytes(R"({"t":{"dtype":"F64","shape":[1],"data_offsets":[0,8]}})", std::string(8, '\0')), "unsupported dtype F64"},
        {"length mismatch", safetensorsBytes(R"({"t":{"dtype":"F32","shape":[3],"data_offsets":[0,8]}})", std::string(8, '\0')), "does not match its shape"},
        {"negative extent", safetensorsBytes(R"({"t":{"dtype":"F32","shape":[-2],"data_offsets":[0,8]}})", std::string(8, '\0')), "invalid shape"},
        {"overflowing shape", safetensorsBytes(R"({"t":{"dtype":"F32","shape":[4294967296,4294967296,4294967296],"data_offsets":[0,0]}})", ""), "too large"},
        {"reversed offsets", safetensorsBytes(R"({"t":{"dtype":"F32","shape":[0],"data_offsets":[8,0]}})", std::string(8, '\0')), "outside the file"},
        {"missing offsets", safetensorsBytes(R"({"t":{"dtype":"F32","shape":[2]}})", std::string(8, '\0')), "data_offsets"},
        {"missing dtype", safetensorsBytes(R"({"t":{"shape":[2],"data_offsets":[0,8]}})", std::string(8, '\0')), "dtype is missing"},
        {"metadata not strings", safetensorsBytes(R"({"__metadata__":{"n":1}})", ""), "not a string"},
    };
    TemporaryFolder folder;
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        const auto path = folder.write("broken.safetensors", bad.bytes);
        EXPECT_THAT([&] { SafeTensorsFile file(path); },
                    ThrowsMessage<LoadError>(AllOf(HasSubstr("broken.safetensors"), HasSubstr(bad.reason))));
    }
    EXPECT_THAT([&] { SafeTensorsFile file(folder.path() / "absent.safetensors"); },
                ThrowsMessage<LoadError>(HasSubstr("absent.safetensors")));
}

TEST(TensorStoreTest, FindsTensorsThroughTheIndexAcrossShards)
{
    TemporaryFolder folder;
    folder.write("model-00001-of-00002.safetensors", validFile());
    folder.write("model-00002-of-00002.safetensors",
                 safetensorsBytes(R"({"e":{"dtype":"F32","shape":[1],"data_offsets":[0,4]}})", rawBytes(std::vector<float>{7.0f})));
    folder.write("model.safetensors.index.json",
                 R"({"metadata":{"total_size":40},"weight_map":{"a.bf16":"model-00001-of-00002.safetensors",)"
                 R"("c.f32":"model-00001-of-00002.safetensors","e":"model-00002-of-00002.safetensors"}})");
    const TensorStore store(folder.path());

    EXPECT_EQ(store.shards().size(), 2u);
    EXPECT_EQ(toFloats(store.tensor("e", {DType::F32}, {1})), std::vector<float>{7.0f});
    EXPECT_TRUE(store.contains("a.bf16"));
    EXPECT_FALSE(store.contains("d.u32")); // the index is the list of weights
    EXPECT_THAT([&] { store.tensor("e", {DType::F32}, {2}); },
                ThrowsMessage<LoadError>(HasSubstr("model-00002-of-00002.safetensors")));
}

TEST(TensorStoreTest, WithoutAnIndexUsesTheSingleFile)
{
    TemporaryFolder folder;
    folder.write("model.safetensors", validFile());
    const TensorStore store(folder.path());
    EXPECT_EQ(store.shards().size(), 1u);
    EXPECT_TRUE(store.contains("b.f16"));
    EXPECT_THAT([&] { store.tensor("lm_head.weight"); }, ThrowsMessage<LoadError>(HasSubstr("model.safetensors")));
}

TEST(TensorStoreTest, RejectsBadIndexes)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"weight_map":{"a.bf16":"../outside.safetensors"}})", "unacceptable file"},
        {R"({"weight_map":{"a.bf16":"/etc/passwd"}})", "unacceptable file"},
        {R"({"weight_map":{"zz":"model.safetensors"}})", "zz listed in the index is missing"},
        {R"({"weight_map":{"a.bf16":"other.safetensors"}})", "other.safetensors"},
        {R"({"weight_map":{}})", "weight_map is empty"},
        {R"({"weight_map":)", "model.safetensors.index.json: malformed JSON"},
    };
    for (const auto& [index, reason] : cases) {
        SCOPED_TRACE(index);
        TemporaryFolder folder;
        folder.write("model.safetensors", validFile());
        folder.write("model.safetensors.index.json", index);
        EXPECT_THAT([&] { TensorStore store(folder.path()); }, ThrowsMessage<LoadError>(HasSubstr(reason)));
    }
}

} // namespace
} // namespace murvel::asr
