#include "asr/MappedFile.h"

#include "AsrTestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace murvel::asr {
namespace {

using testfiles::TemporaryFolder;

// Bytes of the mapping starting at `address` that are in this process's page tables.
long residentBytes(const void* address)
{
    const std::string rss = testfiles::smapsField(address, "Rss:");
    return rss.empty() ? -1 : std::stol(rss) * 1024;
}

std::string fileOf(std::size_t size)
{
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; i += 4096)
        content[i] = char(i / 4096);
    return content;
}

// Nothing reads the mapping here: its pages must still come into the page tables on their own.
TEST(MappedFileTest, ThePagesAreMappedWithoutBeingTouched)
{
    TemporaryFolder folder;
    const std::size_t size = std::size_t(24) << 20;
    const MappedFile file(folder.write("weights.bin", fileOf(size)));
    ASSERT_EQ(file.bytes().size(), size);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (residentBytes(file.bytes().data()) < long(size) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(residentBytes(file.bytes().data()), long(size));
}

// Moved and unmapped while its pages are still coming in: the warming must stop first (the
// sanitizer builds see a read of an unmapped page otherwise).
TEST(MappedFileTest, MovingAndClosingWhileWarmingIsSafe)
{
    TemporaryFolder folder;
    const auto path = folder.write("weights.bin", fileOf(std::size_t(64) << 20));
    for (int round = 0; round < 20; ++round) {
        MappedFile first(path);
        MappedFile second(std::move(first));
        ASSERT_EQ(second.bytes()[4096 * 3], std::byte(3));
        MappedFile third(path);
        third = std::move(second);
        ASSERT_EQ(third.bytes()[4096 * 5], std::byte(5));
    }
}

} // namespace
} // namespace murvel::asr
