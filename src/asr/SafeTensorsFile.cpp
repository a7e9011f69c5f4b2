#include "asr/SafeTensorsFile.h"

#include "asr/JsonDocument.h"
#include "asr/SpeechModelRuntime.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace murvel::asr {

namespace {

struct DTypeName {
    DType dtype;
    std::string_view name;
    std::size_t size;
};

constexpr DTypeName dtypeNames[] = {
    {DType::BF16, "BF16", 2},
    {DType::F16, "F16", 2},
    {DType::F32, "F32", 4},
    {DType::U32, "U32", 4},
};

std::string shapeText(std::span<const int64_t> shape)
{
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i)
        text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

uint64_t readLittleEndian64(std::span<const std::byte> bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[static_cast<std::size_t>(i)]);
    return value;
}

// Largest element count we accept: far above any model, far below any overflow.
constexpr int64_t maxElements = int64_t{1} << 48;

} // namespace

std::size_t dtypeSize(DType dtype)
{
    for (const auto& entry : dtypeNames)
        if (entry.dtype == dtype)
            return entry.size;
    return 0;
}

std::string_view dtypeName(DType dtype)
{
    for (const auto& entry : dtypeNames)
        if (entry.dtype == dtype)
            return entry.name;
    return "?";
}

int64_t TensorView::elementCount() const
{
    int64_t count = 1;
    for (const int64_t extent : shape)
        count *= extent;
    return count;
}

SafeTensorsFile::SafeTensorsFile(const std::filesystem::path& path)
    : file_(path)
{
    readHeader();
}

void SafeTensorsFile::readHeader()
{
    const auto all = file_.bytes();
    const std::string name = fileName();
    if (all.size() < 8)
        throw LoadError(name + ": file too short for a safetensors header");
    const uint64_t headerSize = readLittleEndian64(all.first(8));
    if (headerSize > all.size() - 8)
        throw LoadError(name + ": header length " + std::to_string(headerSize) + " runs past the end of the file");
    const auto headerBytes = all.subspan(8, headerSize);
    const auto data = all.subspan(8 + headerSize);
    const auto document = JsonDocument::parse(
        std::string_view(reinterpret_cast<const char*>(headerBytes.data()), headerBytes.size()), name);
    const auto root = document.object(document.root(), "");

    for (const auto field : root) {
        const std::string key(field.key);
        if (key == "__metadata__") {
            for (const auto entry : document.object(field.value, key)) {
                std::string_view value;
                if (entry.value.get_string().get(value) != simdjson::SUCCESS)
                    document.fail("__metadata__." + std::string(entry.key) + " is not a string");
                metadata_.emplace(std::string(entry.key), std::string(value));
            }
            continue;
        }
        const auto description = document.object(field.value, key);
        TensorView view;
        view.name = key;

        const auto dtypeText = document.string(description, "dtype", key);
        const auto known = std::find_if(std::begin(dtypeNames), std::end(dtypeNames),
                                        [&](const DTypeName& entry) { return entry.name == dtypeText; });
        if (known == std::end(dtypeNames))
            document.fail("tensor " + key + " has unsupported dtype " + std::string(dtypeText));
        view.dtype = known->dtype;

        simdjson::dom::array shape;
        if (!document.member(description, "shape") || description["shape"].get_array().get(shape) != simdjson::SUCCESS)
            document.fail("tensor " + key + " has no shape list");
        int64_t count = 1;
        for (const auto extentElement : shape) {
            int64_t extent = 0;
            if (extentElement.get_int64().get(extent) != simdjson::SUCCESS || extent < 0 || extent > maxElements)
                document.fail("tensor " + key + " has an invalid shape");
            if (extent != 0 && count > maxElements / extent)
                document.fail("tensor " + key + " is too large");
            count *= extent;
            view.shape.push_back(extent);
        }

        simdjson::dom::array offsets;
        if (!document.member(description, "data_offsets")
            || description["data_offsets"].get_array().get(offsets) != simdjson::SUCCESS || offsets.size() != 2)
            document.fail("tensor " + key + " has no data_offsets pair");
        uint64_t begin = 0;
        uint64_t end = 0;
        if (offsets.at(0).get_uint64().get(begin) != simdjson::SUCCESS
            || offsets.at(1).get_uint64().get(end) != simdjson::SUCCESS)
            document.fail("tensor " + key + " has invalid data_offsets");
        if (begin > end || end > data.size())
            document.fail("tensor " + key + " lies outside the file (truncated?)");
        if (end - begin != static_cast<uint64_t>(count) * dtypeSize(view.dtype))
            document.fail("tensor " + key + " byte length does not match its shape " + shapeText(view.shape));
        view.bytes = data.subspan(begin, end - begin);

        if (!tensors_.emplace(key, std::move(view)).second)
            document.fail("tensor " + key + " appears twice");
    }
}

const TensorView* SafeTensorsFile::find(std::string_view name) const
{
    const auto found = tensors_.find(name);
    return found == tensors_.end() ? nullptr : &found->second;
}

const TensorView& SafeTensorsFile::tensor(std::string_view name) const
{
    if (const auto* view = find(name))
        return *view;
    throw LoadError(fileName() + ": tensor " + std::string(name) + " is missing");
}

const TensorView& SafeTensorsFile::tensor(std::string_view name, std::initializer_list<DType> dtypes,
                                          std::span<const int64_t> shape) const
{
    const auto& view = tensor(name);
    if (std::find(dtypes.begin(), dtypes.end(), view.dtype) == dtypes.end())
        throw LoadError(fileName() + ": tensor " + view.name + " has unexpected dtype "
                        + std::string(dtypeName(view.dtype)));
    if (!std::equal(view.shape.begin(), view.shape.end(), shape.begin(), shape.end()))
        throw LoadError(fileName() + ": tensor " + view.name + " has shape " + shapeText(view.shape)
                        + ", expected " + shapeText(shape));
    return view;
}

const TensorView& SafeTensorsFile::tensor(std::string_view name, std::initializer_list<DType> dtypes,
                                          std::initializer_list<int64_t> shape) const
{
    return tensor(name, dtypes, std::span<const int64_t>(shape.begin(), shape.size()));
}

uint16_t floatToBf16(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    if ((bits & 0x7fffffffu) > 0x7f800000u)
        return static_cast<uint16_t>((bits >> 16) | 0x40u); // a NaN stays a NaN
    return static_cast<uint16_t>((bits + 0x7fffu + ((bits >> 16) & 1u)) >> 16);
}

uint16_t floatToF16(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude > 0x7f800000u)
        return static_cast<uint16_t>(sign | 0x7e00u); // NaN
    if (magnitude >= 0x477ff000u)
        return static_cast<uint16_t>(sign | 0x7c00u); // rounds past the largest half: infinity
    if (magnitude < 0x38800000u) {
        // Below the normal halves: 2^-24 steps, rounded to nearest even.
        if (magnitude < 0x33000000u)
            return sign;
        const uint32_t mantissa = (magnitude & 0x7fffffu) | 0x800000u;
        const int shift = 126 - int(magnitude >> 23);
        const uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t midpoint = 1u << (shift - 1);
        return static_cast<uint16_t>(sign | (half + (rest > midpoint || (rest == midpoint && (half & 1u)))));
    }
    const uint32_t rebased = magnitude - (112u << 23);
    return static_cast<uint16_t>(sign | ((rebased + 0xfffu + ((rebased >> 13) & 1u)) >> 13));
}

float f16ToFloat(uint16_t bits)
{
    const uint32_t sign = static_cast<uint32_t>(bits & 0x8000u) << 16;
    const uint32_t exponent = (bits >> 10) & 0x1fu;
    uint32_t mantissa = bits & 0x3ffu;
    if (exponent == 0x1f)
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    if (exponent != 0)
        return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
    if (mantissa == 0)
        return std::bit_cast<float>(sign);
    // Subnormal half: normalise into a float.
    int shift = 0;
    while ((mantissa & 0x400u) == 0) {
        mantissa <<= 1;
        ++shift;
    }
    mantissa &= 0x3ffu;
    return std::bit_cast<float>(sign | (static_cast<uint32_t>(113 - shift) << 23) | (mantissa << 13));
}

std::vector<float> toFloats(const TensorView& tensor)
{
    const auto count = static_cast<std::size_t>(tensor.elementCount());
    std::vector<float> result(count);
    const std::byte* source = tensor.bytes.data();
    switch (tensor.dtype) {
    case DType::F32:
        if (count > 0) // an empty vector's data() may be null, which memcpy must never see
            std::memcpy(result.data(), source, count * sizeof(float));
        break;
    case DType::BF16:
    case DType::F16:
        for (std::size_t i = 0; i < count; ++i) {
            uint16_t bits = 0;
            std::memcpy(&bits, source + 2 * i, 2);
            result[i] = tensor.dtype == DType::BF16 ? bf16ToFloat(bits) : f16ToFloat(bits);
        }
        break;
    case DType::U32:
        throw LoadError("tensor " + tensor.name + " holds integers, not floats");
    }
    return result;
}

} // namespace murvel::asr
