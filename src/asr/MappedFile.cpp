#include "asr/MappedFile.h"

#include "asr/SpeechModelRuntime.h"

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
        // Start reading the whole file in now, so the first utterance after a load does not wait
        // for the weights to page in from disk one fault at a time. Only a hint: errors are ignored.
        ::madvise(mapped, size_, MADV_WILLNEED);
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    unmap();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : path_(std::move(other.path_))
    , data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        unmap();
        path_ = std::move(other.path_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void MappedFile::unmap() noexcept
{
    if (data_ != nullptr)
        ::munmap(const_cast<std::byte*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace murvel::asr
