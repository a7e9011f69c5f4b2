#pragma once

#include <QJsonValue>
#include <optional>

namespace murvel {

// A JSON number that is a whole number from 0 to `max`; anything else is nothing.
inline std::optional<quint64> unsignedJsonInteger(const QJsonValue& value, quint64 max)
{
    const qint64 number = value.toInteger(-1);
    if (number < 0 || quint64(number) > max)
        return std::nullopt;
    return quint64(number);
}

} // namespace murvel
