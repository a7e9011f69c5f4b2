#include "shortcuts/KeyShortcut.h"

#include "platform/InputService.h"
#include "shortcuts/JsonInteger.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <limits>

namespace murvel {
namespace {

// Key names as Linux desktops and Qt write them on key caps and in menus.
const QHash<quint32, QString>& namedKeys()
{
    static const QHash<quint32, QString> names = [] {
        QHash<quint32, QString> table = {
            {36, QStringLiteral("Enter")}, {51, QStringLiteral("Backspace")}, {117, QStringLiteral("Del")},
            {119, QStringLiteral("End")},  {53, QStringLiteral("Esc")},       {114, QStringLiteral("Ins")},
            {115, QStringLiteral("Home")}, {48, QStringLiteral("Tab")},       {116, QStringLiteral("PgUp")},
            {121, QStringLiteral("PgDown")}, {126, QStringLiteral("Up")},     {124, QStringLiteral("Right")},
            {125, QStringLiteral("Down")}, {123, QStringLiteral("Left")},     {71, QStringLiteral("Num Lock")},
        };
        for (int i = 0; i < int(KeyShortcut::functionKeyCodes.size()); ++i)
            table.insert(KeyShortcut::functionKeyCodes[i], QStringLiteral("F%1").arg(i + 1));
        const quint32 keypadDigits[] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
        for (int digit = 0; digit < 10; ++digit)
            table.insert(keypadDigits[digit], QStringLiteral("Num+") + QString::number(digit));
        const std::pair<quint32, const char*> keypadSigns[] = {{65, "."}, {75, "/"}, {76, "Enter"}, {81, "="},
                                                               {78, "-"}, {67, "*"}, {69, "+"}};
        for (const auto& [code, sign] : keypadSigns)
            table.insert(code, QStringLiteral("Num+") + QLatin1String(sign));
        return table;
    }();
    return names;
}

QString keyText(quint32 keyCode, const InputService* input)
{
    if (keyCode == KeyShortcut::spaceKeyCode)
        return QCoreApplication::translate("KeyShortcut", "Space");
    if (auto named = namedKeys().find(keyCode); named != namedKeys().end())
        return *named;
    const auto character = input ? input->keyCharacter(keyCode) : std::nullopt;
    if (!character || character->isEmpty())
        return QStringLiteral("\uFFFD");
    return character->toUpper();
}

} // namespace

quint32 KeyShortcut::carbonModifiersFromFlags(quint64 flags)
{
    quint32 mask = 0;
    if (flags & ModifierFlag::shift)
        mask |= shiftMask;
    if (flags & ModifierFlag::control)
        mask |= controlMask;
    if (flags & ModifierFlag::option)
        mask |= optionMask;
    if (flags & ModifierFlag::command)
        mask |= commandMask;
    return mask;
}

QString KeyShortcut::description(const InputService* input) const
{
    QStringList parts;
    if (carbonModifiers & controlMask)
        parts << QStringLiteral("Ctrl");
    if (carbonModifiers & optionMask)
        parts << QStringLiteral("Alt");
    if (carbonModifiers & shiftMask)
        parts << QStringLiteral("Shift");
    if (carbonModifiers & commandMask)
        parts << QStringLiteral("Super");
    parts << keyText(carbonKeyCode, input);
    return parts.join(QLatin1Char('+'));
}

QJsonObject KeyShortcut::toJson() const
{
    return {{QStringLiteral("carbonKeyCode"), qint64(carbonKeyCode)},
            {QStringLiteral("carbonModifiers"), qint64(carbonModifiers)}};
}

std::optional<KeyShortcut> KeyShortcut::fromJson(const QJsonValue& json)
{
    constexpr quint64 max = std::numeric_limits<quint32>::max();
    const QJsonObject object = json.toObject();
    const auto keyCode = unsignedJsonInteger(object.value(QStringLiteral("carbonKeyCode")), max);
    const auto modifiers = unsignedJsonInteger(object.value(QStringLiteral("carbonModifiers")), max);
    if (!json.isObject() || !keyCode || !modifiers)
        return std::nullopt;
    return KeyShortcut{quint32(*keyCode), quint32(*modifiers)};
}

} // namespace murvel
