#include "asr/JsonDocument.h"

#include "asr/SpeechModelRuntime.h"

#include <fstream>
#include <sstream>

namespace murvel::asr {

std::string JsonDocument::readText(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw LoadError(path.filename().string() + ": cannot open");
    std::ostringstream buffer;
    buffer << stream.rdbuf();
    if (stream.bad())
        throw LoadError(path.filename().string() + ": cannot read");
    return std::move(buffer).str();
}

JsonDocument::JsonDocument(std::unique_ptr<simdjson::dom::parser> parser, simdjson::dom::element root,
                           std::string fileName)
    : parser_(std::move(parser))
    , root_(root)
    , fileName_(std::move(fileName))
{
}

JsonDocument JsonDocument::load(const std::filesystem::path& path)
{
    return parse(readText(path), path.filename().string());
}

JsonDocument JsonDocument::parse(std::string_view text, std::string fileName)
{
    auto parser = std::make_unique<simdjson::dom::parser>();
    simdjson::dom::element root;
    const simdjson::padded_string padded(text);
    if (const auto error = parser->parse(padded).get(root); error != simdjson::SUCCESS)
        throw LoadError(fileName + ": malformed JSON (" + simdjson::error_message(error) + ")");
    return JsonDocument(std::move(parser), root, std::move(fileName));
}

void JsonDocument::fail(std::string_view what) const
{
    throw LoadError(fileName_ + ": " + std::string(what));
}

void JsonDocument::failField(std::string_view where, std::string_view key, std::string_view what) const
{
    std::string path(where);
    if (!path.empty())
        path += '.';
    path += key;
    fail(path + " " + std::string(what));
}

simdjson::dom::object JsonDocument::object(simdjson::dom::element element, std::string_view where) const
{
    simdjson::dom::object result;
    if (element.get_object().get(result) != simdjson::SUCCESS)
        fail(std::string(where.empty() ? "top level" : where) + " is not an object");
    return result;
}

std::optional<simdjson::dom::element> JsonDocument::member(simdjson::dom::object object, std::string_view key) const
{
    simdjson::dom::element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS || value.is_null())
        return std::nullopt;
    return value;
}

simdjson::dom::element JsonDocument::required(simdjson::dom::object object, std::string_view key,
                                              std::string_view where) const
{
    const auto value = member(object, key);
    if (!value)
        failField(where, key, "is missing");
    return *value;
}

simdjson::dom::object JsonDocument::objectMember(simdjson::dom::object object, std::string_view key,
                                                 std::string_view where) const
{
    const auto value = required(object, key, where);
    simdjson::dom::object result;
    if (value.get_object().get(result) != simdjson::SUCCESS)
        failField(where, key, "is not an object");
    return result;
}

int64_t JsonDocument::integer(simdjson::dom::object object, std::string_view key, std::string_view where) const
{
    int64_t result = 0;
    if (required(object, key, where).get_int64().get(result) != simdjson::SUCCESS)
        failField(where, key, "is not an integer");
    return result;
}

double JsonDocument::number(simdjson::dom::object object, std::string_view key, std::string_view where) const
{
    const auto value = required(object, key, where);
    double result = 0;
    if (value.get_double().get(result) == simdjson::SUCCESS)
        return result;
    int64_t whole = 0;
    if (value.get_int64().get(whole) == simdjson::SUCCESS)
        return static_cast<double>(whole);
    failField(where, key, "is not a number");
}

std::string_view JsonDocument::string(simdjson::dom::object object, std::string_view key,
                                      std::string_view where) const
{
    std::string_view result;
    if (required(object, key, where).get_string().get(result) != simdjson::SUCCESS)
        failField(where, key, "is not a string");
    return result;
}

std::optional<bool> JsonDocument::optionalBool(simdjson::dom::object object, std::string_view key,
                                               std::string_view where) const
{
    const auto value = member(object, key);
    if (!value)
        return std::nullopt;
    bool result = false;
    if (value->get_bool().get(result) != simdjson::SUCCESS)
        failField(where, key, "is not true or false");
    return result;
}

} // namespace murvel::asr
