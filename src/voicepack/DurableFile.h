#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace murvel {

// File writes that survive interruptions and power loss. Every failure throws
// std::system_error carrying errno.
struct DurableFile {
    // Writes all of `bytes` to `descriptor`, going on after short and interrupted writes.
    static void writeAll(int descriptor, std::span<const char> bytes);

    // Flushes the file or folder at `path` to the disk.
    static void sync(const std::filesystem::path& path);

    // Puts `content` at `path` in one step: written in full beside it, flushed, then renamed over.
    static void writeAtomically(const std::filesystem::path& path, std::string_view content);
};

} // namespace murvel
