#include "asr/WeightLoader.h"

#include "asr/SpeechModelRuntime.h"

#include <bit>

// 8-bit codes are read straight from the little-endian 32-bit words they are packed in.
static_assert(std::endian::native == std::endian::little);

namespace murvel::asr {

namespace {

constexpr std::initializer_list<DType> floatTypes = {DType::BF16, DType::F16, DType::F32};

WeightFormat formatOf(DType dtype)
{
    switch (dtype) {
    case DType::BF16:
        return WeightFormat::bf16;
    case DType::F16:
        return WeightFormat::f16;
    default:
        return WeightFormat::f32;
    }
}

// Groups of every 8-bit matrix in the store: one scale each.
std::size_t groupCount(const TensorStore& store)
{
    std::size_t groups = 0;
    for (const TensorView* scales : store.tensorsEndingWith(".scales"))
        groups += std::size_t(scales->elementCount());
    return groups;
}

} // namespace

WeightLoader::WeightLoader(const TensorStore& store, const QuantizationConfig& quantization, std::stop_token stop)
    : store_(store)
    , quantization_(quantization)
    , stop_(std::move(stop))
    , groupWords_(std::make_shared<GroupWordsBuffer>(groupCount(store)))
{
}

void WeightLoader::throwIfStopped() const
{
    if (stop_.stop_requested())
        throw LoadError("loading was stopped");
}

std::string WeightLoader::fileOf(const std::string& name) const
{
    for (const auto& shard : store_.shards())
        if (shard->find(name))
            return shard->fileName();
    return std::string(TensorStore::singleFileName);
}

WeightMatrix WeightLoader::matrix(const std::string& module, int rows, int cols) const
{
    throwIfStopped();
    if (store_.contains(module + ".scales"))
        return affineMatrix(module, rows, cols);
    const TensorView& weight = store_.tensor(module + ".weight", floatTypes, {rows, cols});
    return WeightMatrix::dense(formatOf(weight.dtype), weight.bytes.data(), rows, cols);
}

WeightMatrix WeightLoader::affineMatrix(const std::string& module, int rows, int cols) const
{
    const std::string weightName = module + ".weight";
    if (!quantization_.present)
        throw LoadError(fileOf(weightName) + ": " + weightName + " is quantised but config.json has no quantization entry");
    const int groupSize = quantization_.groupSize;
    if (cols % groupSize != 0)
        throw LoadError(fileOf(weightName) + ": " + weightName + " has " + std::to_string(cols)
                        + " columns, not a multiple of the group size " + std::to_string(groupSize));
    const TensorView& weight = store_.tensor(weightName);
    const TensorView& scales = store_.tensor(module + ".scales", floatTypes, {rows, cols / groupSize});
    // The bit width the file really holds, from the packed width and the number of groups.
    if (weight.dtype == DType::U32 && weight.shape.size() == 2 && weight.shape[1] * 4 != cols)
        throw LoadError(fileOf(weightName) + ": " + weightName + " holds "
                        + std::to_string(weight.shape[1] * 32 / cols) + "-bit codes; only 8-bit weights are supported");
    store_.tensor(weightName, {DType::U32}, {rows, cols / 4});
    const TensorView& biases = store_.tensor(module + ".biases", floatTypes, {rows, cols / groupSize});
    return WeightMatrix::affine8(reinterpret_cast<const uint8_t*>(weight.bytes.data()), rows, cols, groupSize,
                                 toFloats(scales), toFloats(biases), groupWords_->take(std::size_t(scales.elementCount())),
                                 groupWords_);
}

WeightMatrix WeightLoader::denseMatrix(const std::string& name, std::initializer_list<int64_t> shape, int rows,
                                       int cols) const
{
    throwIfStopped();
    const TensorView& weight = store_.tensor(name, floatTypes, shape);
    return WeightMatrix::dense(formatOf(weight.dtype), weight.bytes.data(), rows, cols);
}

std::vector<float> WeightLoader::vector(const std::string& name, int size) const
{
    throwIfStopped();
    return toFloats(store_.tensor(name, floatTypes, {size}));
}

} // namespace murvel::asr
