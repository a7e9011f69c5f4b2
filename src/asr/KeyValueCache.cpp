#include "asr/KeyValueCache.h"

#include <algorithm>
#include <cstring>

namespace murvel::asr {

KeyValueCache::KeyValueCache(int layers, int heads, int headDim) : layers_(layers), heads_(heads), headDim_(headDim)
{
}

void KeyValueCache::reserve(int count)
{
    if (length_ + count <= capacity_)
        return;
    const int capacity = std::max(length_ + count, std::max(256, capacity_ * 2));
    grow(keys_, capacity);
    grow(values_, capacity);
    capacity_ = capacity;
}

void KeyValueCache::grow(std::unique_ptr<float[]>& store, int capacity)
{
    auto larger = std::make_unique_for_overwrite<float[]>(std::size_t(layers_) * heads_ * capacity * headDim_);
    const std::size_t used = std::size_t(length_) * headDim_;
    for (int block = 0; block < layers_ * heads_; ++block)
        if (used)
            std::memcpy(larger.get() + std::size_t(block) * capacity * headDim_,
                        store.get() + std::size_t(block) * capacity_ * headDim_, used * sizeof(float));
    store = std::move(larger);
}

} // namespace murvel::asr
