#pragma once

#include "asr/Tokenizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace murvel::asr::testfiles {

// A fresh folder removed when the test ends.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("murvel-asr-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path_); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(std::string_view name, std::string_view content) const
    {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};

// The safetensors byte layout: little-endian header length, JSON header, data.
inline std::string safetensorsBytes(std::string_view header, std::string_view data)
{
    std::string bytes(8, '\0');
    uint64_t length = header.size();
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
    bytes.append(header);
    bytes.append(data);
    return bytes;
}

template <typename T>
std::string rawBytes(const std::vector<T>& values)
{
    std::string bytes(values.size() * sizeof(T), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The real vocab.json and merges.txt, fetched by scripts/fetch-tokenizer.sh into $MURVEL_TOKENIZER_DATA.
inline std::optional<std::filesystem::path> realTokenizerData()
{
    const char* folder = std::getenv("MURVEL_TOKENIZER_DATA");
    if (folder == nullptr || *folder == '\0')
        return std::nullopt;
    return std::filesystem::path(folder);
}

// The rest of the line of /proc/self/smaps starting with `field` for the mapping that starts at
// `address`; empty when there is none.
inline std::string smapsField(const void* address, const std::string& field)
{
    std::ifstream maps("/proc/self/smaps");
    std::ostringstream start;
    start << std::hex << reinterpret_cast<uintptr_t>(address) << "-";
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.find('-') != std::string::npos && line.find(' ') > line.find('-'))
            inside = line.rfind(start.str(), 0) == 0;
        if (inside && line.rfind(field, 0) == 0)
            return line.substr(field.size());
    }
    return {};
}

inline std::filesystem::path testDataFolder()
{
    return std::filesystem::path(MURVEL_SOURCE_DIR) / "tests/asr/data";
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The real vocabulary with the voice pack's added tokens, loaded once per test program; null without the data.
inline const Tokenizer* realTokenizer()
{
    static const std::unique_ptr<Tokenizer> tokenizer = []() -> std::unique_ptr<Tokenizer> {
        const auto folder = realTokenizerData();
        if (!folder)
            return nullptr;
        return std::make_unique<Tokenizer>(Tokenizer::fromData(
            readFile(*folder / "vocab.json"), readFile(*folder / "merges.txt"),
            Tokenizer::parseAddedTokens(readFile(testDataFolder() / "tokenizer_config.json"))));
    }();
    return tokenizer.get();
}

#define SKIP_WITHOUT_REAL_TOKENIZER()                                                                        \
    if (realTokenizer() == nullptr)                                                                          \
    GTEST_SKIP() << "MURVEL_TOKENIZER_DATA is not set (scripts/fetch-tokenizer.sh fills it)"

} // namespace murvel::asr::testfiles
