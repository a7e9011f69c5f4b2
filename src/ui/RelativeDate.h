#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace murvel {

// How long before or after `now` the `date` lies, in words, with a name where the language has one:
// "now", "30 seconds ago", "2 hours ago", "yesterday", "3 days ago", "last week", "in 5 minutes".
// Under a day, the largest unit is rounded to the nearest whole one ("1 hour ago" for 59 minutes 40
// seconds); from a day on, calendar boundaries in `zone` are counted from the start or end of today,
// this week, month or year, so a date 34 hours before 9:00 falls two calendar days back.
QString relativeDateText(const QDateTime& date, const QDateTime& now, const QLocale& locale,
                         const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace murvel
