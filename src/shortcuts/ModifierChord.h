#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace murvel {

// A set of left/right modifier keys held alone as a trigger, kept as their modifier bits.
struct ModifierChord {
    quint64 rawValue = 0;

    // Keeps only the bits of modifier keys.
    static ModifierChord fromRawValue(quint64 raw) { return {raw & allMask()}; }
    static quint64 allMask();
    static ModifierChord rightOption();

    // The names of the keys in the chord, in a fixed order.
    QString description() const;

    QJsonObject toJson() const;
    // Fails on a missing "rawValue" or one that is not an unsigned integer; keeps the value as stored.
    static std::optional<ModifierChord> fromJson(const QJsonValue& json);

    bool operator==(const ModifierChord&) const = default;
};

} // namespace murvel
