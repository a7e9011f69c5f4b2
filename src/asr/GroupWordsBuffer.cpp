#include "asr/GroupWordsBuffer.h"

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <sys/mman.h>

namespace murvel::asr {

namespace {

constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

uint32_t* allocateInHugePages(std::size_t words)
{
    if (words == 0)
        return nullptr;
    const std::size_t bytes = (words * sizeof(uint32_t) + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    void* data = std::aligned_alloc(hugePageBytes, bytes);
    if (data == nullptr)
        throw std::bad_alloc();
    // Only a hint, asked before the first touch so that the pages come in huge: errors are ignored.
    ::madvise(data, bytes, MADV_HUGEPAGE);
    return static_cast<uint32_t*>(data);
}

} // namespace

void GroupWordsBuffer::Free::operator()(uint32_t* data) const
{
    std::free(data);
}

GroupWordsBuffer::GroupWordsBuffer(std::size_t words) : data_(allocateInHugePages(words)), size_(words) {}

std::span<uint32_t> GroupWordsBuffer::take(std::size_t count)
{
    if (count > size_ - used_)
        throw std::logic_error("the group words buffer is too small");
    const std::span<uint32_t> words(data_.get() + used_, count);
    used_ += count;
    return words;
}

} // namespace murvel::asr
