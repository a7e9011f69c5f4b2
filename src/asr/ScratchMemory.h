#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace murvel::asr {

// Working buffers of forward passes, kept between calls up to a byte limit so that the next
// utterance does not fault in fresh pages.
class ScratchMemory {
public:
    // A buffer on loan; goes back to the cache when destroyed. Contents start undefined.
    class Buffer {
    public:
        Buffer(ScratchMemory& owner, std::vector<float> storage) : owner_(&owner), storage_(std::move(storage)) {}
        Buffer(Buffer&& other) noexcept : owner_(other.owner_), storage_(std::move(other.storage_)) { other.owner_ = nullptr; }
        Buffer& operator=(Buffer&&) = delete;
        ~Buffer()
        {
            if (owner_)
                owner_->giveBack(std::move(storage_));
        }

        float* data() { return storage_.data(); }
        std::size_t size() const { return storage_.size(); }
        float& operator[](std::size_t i) { return storage_[i]; }

    private:
        ScratchMemory* owner_;
        std::vector<float> storage_;
    };

    Buffer take(std::size_t floats);

    void setLimit(std::size_t bytes);
    void clear();
    std::size_t cachedBytes() const;

private:
    void giveBack(std::vector<float> storage);
    void trimTo(std::size_t bytes);

    mutable std::mutex mutex_;
    std::vector<std::vector<float>> cached_;
    std::size_t cachedBytes_ = 0;
    std::size_t limit_ = std::size_t(512) << 20;
};

} // namespace murvel::asr
