#pragma once

#include <QString>
#include <optional>

namespace murvel {

class Settings;

// The interface-language override: follow the system, Simplified Chinese or English. Compares, switches
// and hashes (as its Value) like the plain enumeration it wraps. A change takes effect at the next launch.
class AppLanguage {
public:
    enum Value { system, chinese, english };

    // Where the override is kept: absent for the system's language, else a one-element list.
    static inline const QString settingsKey = QStringLiteral("AppleLanguages");

    constexpr AppLanguage(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Exactly "system", "zh-Hans" or "en"; anything else is no language.
    static std::optional<AppLanguage> fromRawValue(const QString& rawValue);
    QString rawValue() const;

    // The stored override. Any Chinese code reads as Chinese, any English code as English, and
    // everything else, a missing or empty list included, as the system's language.
    static AppLanguage current(const Settings& settings);
    static void apply(AppLanguage language, Settings& settings);

private:
    Value m_value;
};

} // namespace murvel
