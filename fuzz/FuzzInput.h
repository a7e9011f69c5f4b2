#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// What every target shares: the input as text, its NUL-separated parts, and files to hand it to readers that
// only take a path.
namespace murvel::fuzz {

inline std::string_view text(const uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at NUL bytes into exactly `count` parts; missing parts are empty, the last keeps the rest.
std::vector<std::string_view> parts(std::string_view input, std::size_t count);

// A folder of this process, emptied at exit; `write` puts a file named `name` in it.
const std::filesystem::path& scratchFolder();
std::filesystem::path write(std::string_view name, std::string_view content);

} // namespace murvel::fuzz

// Crashes on purpose: the fuzzer reports a broken invariant like any other fault.
#define FUZZ_CHECK(condition) ((condition) ? (void)0 : __builtin_trap())
