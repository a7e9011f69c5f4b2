#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace murvel::asr {

// The scale and bias words of every 8-bit matrix of a model, handed out a matrix at a time from one
// buffer on a huge-page boundary and advised for huge pages. A decode step reads a few words per row of
// every matrix: from a vector of 4 KiB pages per matrix, those reads cost a product about 15% beyond
// their share of its bytes, and from huge pages a decode step on one thread took about 5% less time.
class GroupWordsBuffer {
public:
    explicit GroupWordsBuffer(std::size_t words);

    // The next `count` words, for the caller to fill; throws std::logic_error when fewer are left.
    std::span<uint32_t> take(std::size_t count);

private:
    struct Free {
        void operator()(uint32_t* data) const;
    };

    std::unique_ptr<uint32_t[], Free> data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

} // namespace murvel::asr
