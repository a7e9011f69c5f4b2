#include "shortcuts/DictationTrigger.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace murvel {
namespace {

const QString keysKey = QStringLiteral("keys");
const QString modifiersKey = QStringLiteral("modifiers");
const QString payloadKey = QStringLiteral("_0");

std::optional<DictationTrigger> chordTrigger(const QJsonValue& payload)
{
    const auto chord = ModifierChord::fromJson(payload);
    if (!chord || chord->rawValue == 0 || (chord->rawValue & ~ModifierChord::allMask()))
        return std::nullopt;
    return DictationTrigger::modifiers(*chord);
}

std::optional<DictationTrigger> keysTrigger(const QJsonValue& payload)
{
    const auto shortcut = KeyShortcut::fromJson(payload);
    if (!shortcut)
        return std::nullopt;
    return DictationTrigger::keys(*shortcut);
}

} // namespace

QString DictationTrigger::description(const InputService* input) const
{
    if (const ModifierChord* held = chord())
        return held->description();
    return keyShortcut()->description(input);
}

QByteArray DictationTrigger::toJson() const
{
    const auto& [key, payload] = keyShortcut() ? std::pair(keysKey, keyShortcut()->toJson())
                                               : std::pair(modifiersKey, chord()->toJson());
    const QJsonObject root{{key, QJsonObject{{payloadKey, payload}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<DictationTrigger> DictationTrigger::fromJson(const QByteArray& json)
{
    // Keys other than the two cases are not looked at.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const bool isKeys = root.contains(keysKey);
    if (isKeys == root.contains(modifiersKey))
        return std::nullopt;
    const QJsonValue caseValue = root.value(isKeys ? keysKey : modifiersKey);
    if (!caseValue.isObject() || !caseValue.toObject().contains(payloadKey))
        return std::nullopt;
    const QJsonValue payload = caseValue.toObject().value(payloadKey);
    return isKeys ? keysTrigger(payload) : chordTrigger(payload);
}

} // namespace murvel
