#include "platform/HttpTransfer.h"

#include <algorithm>
#include <cctype>

namespace murvel {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

} // namespace

std::optional<std::string> HttpTransfer::Response::header(std::string_view name) const
{
    const auto found = std::find_if(headers.begin(), headers.end(),
                                    [&](const auto& header) { return sameIgnoringCase(header.first, name); });
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

} // namespace murvel
