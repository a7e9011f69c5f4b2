#pragma once

#include "shortcuts/KeyShortcut.h"
#include "shortcuts/ModifierChord.h"

#include <QByteArray>
#include <optional>
#include <variant>

namespace murvel {

// The user's choice of trigger: a key shortcut or a chord of modifier keys.
class DictationTrigger {
public:
    static DictationTrigger keys(KeyShortcut shortcut) { return DictationTrigger(shortcut); }
    static DictationTrigger modifiers(ModifierChord chord) { return DictationTrigger(chord); }

    const KeyShortcut* keyShortcut() const { return std::get_if<KeyShortcut>(&m_value); }
    const ModifierChord* chord() const { return std::get_if<ModifierChord>(&m_value); }

    // What the trigger is called: the chord's key names, or the shortcut's text in the layout of `input`.
    QString description(const InputService* input) const;

    // {"keys":{"_0":{...}}} or {"modifiers":{"_0":{...}}}, compact.
    QByteArray toJson() const;
    // Exactly one of the two cases; a chord without any modifier key, or with bits of no modifier key,
    // never fires and so is refused too.
    static std::optional<DictationTrigger> fromJson(const QByteArray& json);

    bool operator==(const DictationTrigger&) const = default;

private:
    explicit DictationTrigger(std::variant<KeyShortcut, ModifierChord> value) : m_value(value) {}

    std::variant<KeyShortcut, ModifierChord> m_value;
};

} // namespace murvel
