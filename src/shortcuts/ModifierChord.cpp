#include "shortcuts/ModifierChord.h"

#include "platform/InputService.h"
#include "shortcuts/JsonInteger.h"

#include <QCoreApplication>
#include <QStringList>
#include <limits>
#include <utility>
#include <vector>

namespace murvel {
namespace {

using NameTable = std::vector<std::pair<quint64, QString>>;

// Built once, in the language of the moment of first use.
const NameTable& keyNames()
{
    static const NameTable table = {
        {ModifierFlag::leftControl, QStringLiteral("Ctrl")},
        {ModifierFlag::rightControl, QCoreApplication::translate("ModifierChord", "Right Ctrl")},
        {ModifierFlag::leftOption, QStringLiteral("Alt")},
        {ModifierFlag::rightOption, QCoreApplication::translate("ModifierChord", "Right Alt")},
        {ModifierFlag::leftShift, QStringLiteral("Shift")},
        {ModifierFlag::rightShift, QCoreApplication::translate("ModifierChord", "Right Shift")},
        {ModifierFlag::leftCommand, QStringLiteral("Super")},
        {ModifierFlag::rightCommand, QCoreApplication::translate("ModifierChord", "Right Super")},
    };
    return table;
}

} // namespace

quint64 ModifierChord::allMask()
{
    static const quint64 mask = [] {
        quint64 all = 0;
        for (const auto& [bit, name] : keyNames())
            all |= bit;
        return all;
    }();
    return mask;
}

ModifierChord ModifierChord::rightOption()
{
    return {allMask() & ModifierFlag::rightOption};
}

QString ModifierChord::description() const
{
    // Words need a separator where symbols did not.
    QStringList names;
    for (const auto& [bit, name] : keyNames()) {
        if (rawValue & bit)
            names << name;
    }
    return names.join(QLatin1Char('+'));
}

QJsonObject ModifierChord::toJson() const
{
    return {{QStringLiteral("rawValue"), qint64(rawValue)}};
}

std::optional<ModifierChord> ModifierChord::fromJson(const QJsonValue& json)
{
    const auto raw = unsignedJsonInteger(json.toObject().value(QStringLiteral("rawValue")),
                                         std::numeric_limits<quint64>::max());
    if (!json.isObject() || !raw)
        return std::nullopt;
    return ModifierChord{*raw};
}

} // namespace murvel
