#include "ui/RelativeDate.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

const QTimeZone utc(QByteArrayLiteral("UTC"));
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale chinese(QLocale::Chinese, QLocale::China);
// Monday 14 December 2026, 15:00 UTC.
const QDateTime now(QDate(2026, 12, 14), QTime(15, 0), Qt::UTC);

QDateTime at(int year, int month, int day, int hour, int minute = 0, int second = 0, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

TEST(RelativeDate, PicksTheUnitAndNamesWhatHasAName)
{
    const struct {
        const char* name;
        QDateTime date;
        const char* text;
    } cases[] = {
        {"same moment", now, "now"},
        {"under half a second", now.addMSecs(-400), "now"},
        {"over half a second", now.addMSecs(-600), "1 second ago"},
        {"seconds", now.addSecs(-30), "30 seconds ago"},
        {"seconds below the half minute", now.addSecs(-89), "1 minute ago"},
        {"half a minute rounds up", now.addSecs(-90), "2 minutes ago"},
        {"rounding carries into the hour", now.addSecs(-(59 * 60 + 40)), "1 hour ago"},
        {"hours of the same day", at(2026, 12, 14, 1), "14 hours ago"},
        {"rounding carries into the day", now.addSecs(-(23 * 3600 + 40 * 60)), "yesterday"},
        {"a calendar day back", at(2026, 12, 13, 5), "yesterday"},
        {"two calendar days back within 48 hours", at(2026, 12, 12, 23), "2 days ago"},
        {"the week before", at(2026, 12, 7, 15), "last week"},
        {"two weeks back", at(2026, 12, 1, 15), "2 weeks ago"},
        {"the month before", at(2026, 11, 10, 15), "last month"},
        {"the year before", at(2025, 6, 1, 12), "last year"},
        {"years", at(2023, 12, 14, 15), "3 years ago"},
        {"a clock that ran ahead", now.addSecs(300), "in 5 minutes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relativeDateText(c.date, now, english, utc), QString::fromUtf8(c.text)) << c.name;
}

TEST(RelativeDate, CalendarDaysAreCountedInTheGivenTimeZone)
{
    // 29 hours back: the day before in UTC, but two days before in Tokyo, where it is already midnight.
    const QDateTime date = at(2026, 12, 13, 10);
    EXPECT_EQ(relativeDateText(date, now, english, utc), QStringLiteral("yesterday"));
    EXPECT_EQ(relativeDateText(date, now, english, QTimeZone(QByteArrayLiteral("Asia/Tokyo"))),
              QStringLiteral("2 days ago"));
}

TEST(RelativeDate, SpeaksTheInterfaceLanguage)
{
    const struct {
        QDateTime date;
        const char* text;
    } cases[] = {
        {now, "现在"},
        {now.addSecs(-3 * 3600), "3小时前"},
        {at(2026, 12, 13, 5), "昨天"},
        {at(2026, 12, 12, 23), "前天"},
        {at(2026, 12, 7, 15), "上周"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relativeDateText(c.date, now, chinese, utc), QString::fromUtf8(c.text)) << c.text;
}

} // namespace
} // namespace murvel::test
