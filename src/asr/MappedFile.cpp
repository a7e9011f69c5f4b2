#include "asr/MappedFile.h"

#include "asr/SpeechModelRuntime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace murvel::asr {

namespace {

[[noreturn]] void failWithErrno(const std::filesystem::path& path, const char* what)
{
    throw LoadError(path.filename().string() + ": " + what + ": " + std::strerror(errno));
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path)
    : path_(path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failWithErrno(path, "cannot open");
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        failWithErrno(path, "cannot read size");
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw LoadError(path.filename().string() + ": not a regular file");
    }
    size_ = static_cast<std::size_t>(info.st_size);
    if (size_ > 0) {
        void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            failWithErrno(path, "cannot map");
        }
        data_ = static_cast<const std::byte*>(mapped);
        // Asks for the whole file at once; the warming thread then maps what has arrived. Only a
        // hint: errors are ignored.
        ::madvise(mapped, size_, MADV_WILLNEED);
        warmer_ = std::jthread(warm, data_, size_);
    }
    ::close(fd);
}

void MappedFile::warm(std::stop_token stop, const std::byte* data, std::size_t size)
{
    // Pieces small enough that unmapping never waits long for the one being read.
    constexpr std::size_t piece = std::size_t(8) << 20;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    bool populate = true;
    for (std::size_t at = 0; at < size && !stop.stop_requested(); at += piece) {
        const std::size_t length = std::min(piece, size - at);
        // Kernels before 5.14 do not know MADV_POPULATE_READ: a read of every page does the same.
        if (populate && ::madvise(const_cast<std::byte*>(data + at), length, MADV_POPULATE_READ) == 0)
            continue;
        populate = false;
        for (std::size_t page = at; page < at + length; page += std::size_t(pageSize))
            static_cast<void>(*reinterpret_cast<const volatile std::byte*>(data + page));
    }
}

MappedFile::~MappedFile()
{
    unmap();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : path_(std::move(other.path_))
    , data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
    , warmer_(std::move(other.warmer_))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        unmap();
        path_ = std::move(other.path_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        warmer_ = std::move(other.warmer_);
    }
    return *this;
}

void MappedFile::unmap() noexcept
{
    // The warming thread reads the mapping: it stops, and is gone, before the mapping is.
    if (warmer_.joinable()) {
        warmer_.request_stop();
        warmer_.join();
    }
    if (data_ != nullptr)
        ::munmap(const_cast<std::byte*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace murvel::asr
