#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

namespace murvel {

class InputService;

// A key with modifiers, kept in its stored form: a virtual key code and a Carbon modifier mask.
struct KeyShortcut {
    quint32 carbonKeyCode = 0;
    quint32 carbonModifiers = 0;

    static constexpr quint32 escapeKeyCode = 53;
    static constexpr quint32 spaceKeyCode = 49;
    // F1 to F20, in key order.
    static constexpr std::array<quint32, 20> functionKeyCodes = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                                 103, 111, 105, 107, 113, 106, 64, 79,  80,  90};

    static constexpr quint32 commandMask = 0x100;
    static constexpr quint32 shiftMask = 0x200;
    static constexpr quint32 optionMask = 0x800;
    static constexpr quint32 controlMask = 0x1000;

    // The Carbon mask of the Shift, Control, Option and Command bits in modifier flags.
    static quint32 carbonModifiersFromFlags(quint64 flags);
    static KeyShortcut fromKeyAndFlags(quint32 keyCode, quint64 flags)
    {
        return {keyCode, carbonModifiersFromFlags(flags)};
    }

    // Modifier names, then the key's text, e.g. "Ctrl+Alt+Space". Ordinary keys are named by the
    // current keyboard layout through `input`.
    QString description(const InputService* input) const;

    QJsonObject toJson() const;
    // Both fields must be whole numbers a key code and a mask can hold.
    static std::optional<KeyShortcut> fromJson(const QJsonValue& json);

    bool operator==(const KeyShortcut&) const = default;
};

} // namespace murvel
