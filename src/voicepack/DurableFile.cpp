#include "voicepack/DurableFile.h"

#include "common/PrivateFile.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace murvel {

namespace {

[[noreturn]] void throwErrno(const char* what, const std::filesystem::path& path)
{
    throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path.string());
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

void DurableFile::writeAll(int descriptor, std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "write");
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
}

void DurableFile::sync(const std::filesystem::path& path)
{
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throwErrno("open", path);
    if (::fsync(file.get()) != 0)
        throwErrno("fsync", path);
}

void DurableFile::writeAtomically(const std::filesystem::path& path, std::string_view content)
{
    auto temporary = path;
    temporary += ".writing";
    {
        const Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, PrivateFile::fileMode));
        if (file.get() < 0)
            throwErrno("open", temporary);
        writeAll(file.get(), content);
        if (::fsync(file.get()) != 0)
            throwErrno("fsync", temporary);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        throwErrno("rename", path);
    }
    sync(path.parent_path());
}

} // namespace murvel
