#pragma once

#include <simdjson.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace murvel::asr {

// A parsed JSON file of a voice pack. Every failure is a LoadError whose text starts with the file name.
class JsonDocument {
public:
    static JsonDocument load(const std::filesystem::path& path);
    // The whole file as text; LoadError naming the file when it cannot be read.
    static std::string readText(const std::filesystem::path& path);
    static JsonDocument parse(std::string_view text, std::string fileName);

    simdjson::dom::element root() const { return root_; }
    const std::string& fileName() const { return fileName_; }

    [[noreturn]] void fail(std::string_view what) const;

    // Typed members of `object`; `where` names the object in error texts (e.g. "text_config").
    simdjson::dom::object object(simdjson::dom::element element, std::string_view where) const;
    std::optional<simdjson::dom::element> member(simdjson::dom::object object, std::string_view key) const;
    simdjson::dom::object objectMember(simdjson::dom::object object, std::string_view key, std::string_view where) const;
    int64_t integer(simdjson::dom::object object, std::string_view key, std::string_view where) const;
    double number(simdjson::dom::object object, std::string_view key, std::string_view where) const;
    std::string_view string(simdjson::dom::object object, std::string_view key, std::string_view where) const;
    std::optional<bool> optionalBool(simdjson::dom::object object, std::string_view key, std::string_view where) const;

private:
    JsonDocument(std::unique_ptr<simdjson::dom::parser> parser, simdjson::dom::element root, std::string fileName);

    simdjson::dom::element required(simdjson::dom::object object, std::string_view key, std::string_view where) const;
    [[noreturn]] void failField(std::string_view where, std::string_view key, std::string_view what) const;

    std::unique_ptr<simdjson::dom::parser> parser_;
    simdjson::dom::element root_;
    std::string fileName_;
};

} // namespace murvel::asr
