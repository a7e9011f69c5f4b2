#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <thread>

namespace murvel::asr {

// A whole file mapped read-only into memory. A thread of its own reads the file in and maps its
// pages, in file order, while the mapping is young: otherwise the first use after loading waited
// on the disk one page fault at a time. Pages it has not reached yet load on first touch.
class MappedFile {
public:
    // Throws LoadError naming the file when it cannot be opened or mapped.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::byte> bytes() const { return {data_, size_}; }
    const std::filesystem::path& path() const { return path_; }

private:
    void unmap() noexcept;
    static void warm(std::stop_token stop, const std::byte* data, std::size_t size);

    std::filesystem::path path_;
    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    std::jthread warmer_;
};

} // namespace murvel::asr
