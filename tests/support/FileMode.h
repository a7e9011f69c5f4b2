#pragma once

#include <QString>
#include <filesystem>

namespace murvel::test {

// The POSIX permission bits of a file or folder, as 0600 is written.
inline int modeOf(const QString& path)
{
    return int(std::filesystem::status(path.toStdString()).permissions() & std::filesystem::perms::mask);
}

} // namespace murvel::test
