#pragma once

#include <QtGlobal>
#include <optional>

namespace murvel {

// The process's system hot keys; the raw value is the identifier they are registered under.
enum class HotKey : quint32 {
    toggle = 1,
    cancel = 2,
};

inline std::optional<HotKey> hotKeyFromRawValue(quint32 raw)
{
    if (raw == quint32(HotKey::toggle) || raw == quint32(HotKey::cancel))
        return HotKey(raw);
    return std::nullopt;
}

} // namespace murvel
