#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace murvel {

// The files and folders Murvel keeps for the user — settings, what they said, the voice pack — readable
// by their owner only.
struct PrivateFile {
    static constexpr mode_t fileMode = 0600;
    static constexpr mode_t folderMode = 0700;
    static constexpr QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    // Creates `folder` and every missing folder above it, each created 0700; folders already there are
    // left as they are. Throws std::system_error.
    static void makeFolders(const std::filesystem::path& folder);

    // A folder that is Murvel's alone: created 0700 with any missing folder above it, or made 0700 when
    // an earlier version left it open to others. Failures are logged.
    static void makeOwnFolder(const QString& folder);

    // Replaces `path` with `bytes` in one step, 0600, creating its folders. A failed or short write
    // leaves the file as it was. False with the reason in `error`.
    static bool write(const QString& path, const QByteArray& bytes, QString& error);

    // Renames a file that cannot be read to "<name>.unreadable-<date>.<suffix>" beside it, 0600, never
    // over another file, and logs it without its contents. The new path, or nothing when it could not
    // be moved.
    static std::optional<QString> keepAside(const QString& path, const QDateTime& now);
};

} // namespace murvel
