#include "asr/ScratchMemory.h"

#include <algorithm>

namespace murvel::asr {

namespace {

std::size_t bytesOf(const ScratchMemory::Storage& storage)
{
    return storage.capacity * sizeof(float);
}

} // namespace

ScratchMemory::Buffer ScratchMemory::take(std::size_t floats)
{
    Storage storage;
    {
        std::lock_guard lock(mutex_);
        // The smallest cached buffer that fits.
        auto best = cached_.end();
        for (auto it = cached_.begin(); it != cached_.end(); ++it)
            if (it->capacity >= floats && (best == cached_.end() || it->capacity < best->capacity))
                best = it;
        if (best != cached_.end()) {
            cachedBytes_ -= bytesOf(*best);
            storage = std::move(*best);
            cached_.erase(best);
        }
    }
    if (!storage.data)
        storage = Storage{std::make_unique_for_overwrite<float[]>(floats), floats};
    return Buffer(*this, std::move(storage), floats);
}

void ScratchMemory::giveBack(Storage storage)
{
    std::lock_guard lock(mutex_);
    if (bytesOf(storage) > limit_)
        return;
    cachedBytes_ += bytesOf(storage);
    cached_.push_back(std::move(storage));
    trimTo(limit_);
}

void ScratchMemory::trimTo(std::size_t bytes)
{
    // Oldest buffers go first.
    while (cachedBytes_ > bytes && !cached_.empty()) {
        cachedBytes_ -= bytesOf(cached_.front());
        cached_.erase(cached_.begin());
    }
}

void ScratchMemory::setLimit(std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    limit_ = bytes;
    trimTo(limit_);
}

void ScratchMemory::clear()
{
    std::lock_guard lock(mutex_);
    trimTo(0);
}

std::size_t ScratchMemory::cachedBytes() const
{
    std::lock_guard lock(mutex_);
    return cachedBytes_;
}

} // namespace murvel::asr
