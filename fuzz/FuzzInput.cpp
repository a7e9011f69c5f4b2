#include "FuzzInput.h"

#include <fstream>
#include <unistd.h>

namespace murvel::fuzz {

std::vector<std::string_view> parts(std::string_view input, std::size_t count)
{
    std::vector<std::string_view> result;
    while (result.size() + 1 < count) {
        const std::size_t end = input.find('\0');
        result.push_back(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    result.push_back(input);
    return result;
}

namespace {

struct Scratch {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("murvel-fuzz-" + std::to_string(::getpid()));
    Scratch() { std::filesystem::create_directories(path); }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

const std::filesystem::path& scratchFolder()
{
    static const Scratch scratch;
    return scratch.path;
}

std::filesystem::path write(std::string_view name, std::string_view content)
{
    const auto file = scratchFolder() / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
    return file;
}

} // namespace murvel::fuzz
