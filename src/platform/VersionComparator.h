#pragma once

#include <QString>
#include <compare>

namespace murvel {

// Orders version strings as release engineers write them: "1.9" < "1.10", "2.0b1" < "2.0" < "2.0.1",
// "1.0" == "1.0.0". A version is read as runs of digits and runs of letters; anything else separates
// them. Numbers compare by value, words alphabetically, and a word is older than a number in the same
// place (a pre-release comes before its release).
class VersionComparator {
public:
    static std::strong_ordering compare(const QString& a, const QString& b);
};

} // namespace murvel
