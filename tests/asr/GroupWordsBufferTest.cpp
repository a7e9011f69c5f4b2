#include "asr/GroupWordsBuffer.h"

#include "AsrTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace murvel::asr {
namespace {

constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

// Words read a few at a time from 4 KiB pages slowed every product: the buffer must start on a
// huge-page boundary, in a mapping advised for huge pages, and hand out runs that do not overlap.
TEST(GroupWordsBufferTest, HandsOutRunsOneAfterAnotherFromMemoryAdvisedForHugePages)
{
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    const std::size_t words = hugePageBytes / sizeof(uint32_t) * 3 + 5;
    GroupWordsBuffer buffer(words);
    const std::span<uint32_t> first = buffer.take(7);
    const std::span<uint32_t> second = buffer.take(words - 7);

    EXPECT_EQ(reinterpret_cast<uintptr_t>(first.data()) % hugePageBytes, 0u);
    EXPECT_NE(testfiles::smapsField(first.data(), "VmFlags:").find(" hg"), std::string::npos);
    EXPECT_EQ(first.size(), 7u);
    EXPECT_EQ(second.data(), first.data() + 7);
    EXPECT_EQ(second.size(), words - 7);
    std::fill(first.begin(), first.end(), 1u);
    std::fill(second.begin(), second.end(), 2u);
    EXPECT_EQ(first.back(), 1u);
    EXPECT_THROW(buffer.take(1), std::logic_error);
}

TEST(GroupWordsBufferTest, AnEmptyBufferHandsOutOnlyNothing)
{
    GroupWordsBuffer buffer(0);
    EXPECT_TRUE(buffer.take(0).empty());
    EXPECT_THROW(buffer.take(1), std::logic_error);
}

} // namespace
} // namespace murvel::asr
