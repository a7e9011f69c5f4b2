#include "ui/RelativeDate.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace murvel {

namespace {
// The units a relative date is told in, largest first.
enum Unit { year, month, week, day, hour, minute, second, unitCount };
constexpr std::array<UCalendarDateFields, unitCount> calendarFields = {
    UCAL_YEAR, UCAL_MONTH, UCAL_WEEK_OF_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND};
constexpr std::array<URelativeDateTimeUnit, unitCount> formatterUnits = {
    UDAT_REL_UNIT_YEAR, UDAT_REL_UNIT_MONTH, UDAT_REL_UNIT_WEEK,   UDAT_REL_UNIT_DAY,
    UDAT_REL_UNIT_HOUR, UDAT_REL_UNIT_MINUTE, UDAT_REL_UNIT_SECOND};
constexpr UDate oneSecond = 1000;

struct Amount {
    Unit unit;
    int value; // negative in the past
};
using Components = std::array<int32_t, unitCount>;

// The signed years, months, weeks, … that lead from `from` to `to`, each unit taking what it can.
Components difference(icu::Calendar& calendar, UDate from, UDate to, UErrorCode& status)
{
    calendar.setTime(from, status);
    Components components{};
    for (int unit = 0; unit < unitCount; ++unit)
        components[unit] = calendar.fieldDifference(to, calendarFields[unit], status);
    return components;
}

std::optional<Amount> largestNonZero(const Components& components)
{
    for (int unit = 0; unit < unitCount; ++unit) {
        if (components[unit] != 0)
            return Amount{Unit(unit), components[unit]};
    }
    return std::nullopt;
}

UDate adding(icu::Calendar& calendar, UDate at, Unit unit, int amount, UErrorCode& status)
{
    calendar.setTime(at, status);
    calendar.add(calendarFields[unit], amount, status);
    return calendar.getTime(status);
}

UDate startOf(icu::Calendar& calendar, UDate at, Unit unit, UErrorCode& status)
{
    calendar.setTime(at, status);
    if (unit == week) {
        const int intoWeek = (calendar.get(UCAL_DAY_OF_WEEK, status) - calendar.getFirstDayOfWeek(status) + 7) % 7;
        calendar.add(UCAL_DATE, -intoWeek, status);
    } else if (unit == month) {
        calendar.set(UCAL_DATE, 1);
    } else if (unit == year) {
        calendar.set(UCAL_DAY_OF_YEAR, 1);
    }
    for (UCalendarDateFields field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND})
        calendar.set(field, 0);
    return calendar.getTime(status);
}

// Under a day: the largest unit rounded by the next smaller one, which may carry it into a larger unit.
Amount rounded(icu::Calendar& calendar, UDate destination, const Components& components, Unit unit,
               UErrorCode& status)
{
    int value = components[unit];
    if (unit != second) {
        const int next = components[unit + 1];
        if (std::abs(next) * 2 >= 60)
            value += next > 0 ? 1 : -1;
    }
    const UDate shifted = adding(calendar, destination, unit, -value, status);
    const auto carried = largestNonZero(difference(calendar, shifted, destination, status));
    if (carried && carried->unit != unit)
        return *carried;
    return Amount{unit, value};
}

// A day or more: counted from the start (looking ahead) or the end (looking back) of the reference's
// day, week, month or year.
Amount aligned(icu::Calendar& calendar, UDate reference, UDate destination, Amount raw, UErrorCode& status)
{
    const UDate start = startOf(calendar, reference, raw.unit, status);
    const UDate from =
        reference < destination ? start : adding(calendar, start, raw.unit, 1, status) - oneSecond;
    return largestNonZero(difference(calendar, from, destination, status)).value_or(raw);
}

QString fromUnicode(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}
} // namespace

QString relativeDateText(const QDateTime& date, const QDateTime& now, const QLocale& locale, const QTimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.id().toStdString())), icuLocale, status));
    if (U_FAILURE(status))
        return locale.toString(date, QLocale::ShortFormat);

    // Whole seconds are the finest unit told.
    const UDate destination = UDate(date.toMSecsSinceEpoch());
    const UDate reference = destination + std::round(date.msecsTo(now) / oneSecond) * oneSecond;

    const Components components = difference(*calendar, reference, destination, status);
    Amount amount = largestNonZero(components).value_or(Amount{second, 0});
    amount = amount.unit >= hour ? rounded(*calendar, destination, components, amount.unit, status)
                                 : aligned(*calendar, reference, destination, amount, status);

    icu::RelativeDateTimeFormatter formatter(icuLocale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    formatter.format(double(amount.value), formatterUnits[amount.unit], text, status);
    if (U_FAILURE(status))
        return locale.toString(date, QLocale::ShortFormat);
    return fromUnicode(text);
}

} // namespace murvel
