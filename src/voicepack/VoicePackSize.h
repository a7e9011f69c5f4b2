#pragma once

#include "voicepack/QwenModel.h"

#include <QHashFunctions>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace murvel {

// The two voice pack sizes. Compares, switches and hashes like the plain enumeration it wraps.
class VoicePackSize {
public:
    enum Value { standard, light };

    constexpr VoicePackSize(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Every size, in the order callers search and remove them.
    static constexpr std::array<VoicePackSize, 2> allCases() { return {standard, light}; }

    // Exactly "standard" or "light" (case-sensitive); anything else is no size.
    static std::optional<VoicePackSize> fromRawValue(const QString& rawValue);
    QString rawValue() const;

    // The compiled-in catalogue model of this size.
    const QwenModel& model() const;

    // Texts for the user, in the current interface language and locale.
    QString title() const;
    // The download size in decimal gigabytes with at most one fraction digit, e.g. "2.5 GB".
    QString sizeText() const;
    QString summary() const;

private:
    Value m_value;
};

inline size_t qHash(VoicePackSize size, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(VoicePackSize::Value(size)), seed);
}

} // namespace murvel

template <>
struct std::hash<murvel::VoicePackSize> {
    size_t operator()(murvel::VoicePackSize size) const noexcept
    {
        return std::hash<int>()(static_cast<int>(murvel::VoicePackSize::Value(size)));
    }
};
