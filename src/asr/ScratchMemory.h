#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace murvel::asr {

// Working buffers of forward passes, kept between calls up to a byte limit so that the next
// utterance does not fault in fresh pages.
class ScratchMemory {
public:
    // A buffer on loan; goes back to the cache when destroyed. Contents start undefined.
    struct Storage {
        std::unique_ptr<float[]> data;
        std::size_t capacity = 0;
    };

    class Buffer {
    public:
        Buffer(ScratchMemory& owner, Storage storage, std::size_t size)
            : owner_(&owner), storage_(std::move(storage)), size_(size)
        {
        }
        Buffer(Buffer&& other) noexcept : owner_(other.owner_), storage_(std::move(other.storage_)), size_(other.size_)
        {
            other.owner_ = nullptr;
        }
        Buffer& operator=(Buffer&&) = delete;
        ~Buffer()
        {
            if (owner_)
                owner_->giveBack(std::move(storage_));
        }

        float* data() { return storage_.data.get(); }
        std::size_t size() const { return size_; }
        float& operator[](std::size_t i) { return storage_.data[i]; }

    private:
        ScratchMemory* owner_;
        Storage storage_;
        std::size_t size_;
    };

    Buffer take(std::size_t floats);

    void setLimit(std::size_t bytes);
    void clear();
    std::size_t cachedBytes() const;

private:
    void giveBack(Storage storage);
    void trimTo(std::size_t bytes);

    mutable std::mutex mutex_;
    std::vector<Storage> cached_;
    std::size_t cachedBytes_ = 0;
    std::size_t limit_ = std::size_t(512) << 20;
};

} // namespace murvel::asr
