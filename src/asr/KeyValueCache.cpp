#include "asr/KeyValueCache.h"

namespace murvel::asr {

KeyValueCache::KeyValueCache(int layers, int heads, int headDim) : layers_(layers), heads_(heads), headDim_(headDim)
{
}

void KeyValueCache::reserve(int count)
{
    const std::size_t pageValues = std::size_t(layers_) * heads_ * pagePositions * headDim_;
    while (int(keyPages_.size()) * pagePositions < length_ + count) {
        keyPages_.push_back(std::make_unique_for_overwrite<uint16_t[]>(pageValues));
        valuePages_.push_back(std::make_unique_for_overwrite<uint16_t[]>(pageValues));
    }
}

} // namespace murvel::asr
