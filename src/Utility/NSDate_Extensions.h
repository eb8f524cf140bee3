#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// Dates and texts, and the relative time labels of chats and lists.
//
// A date is an instant. Server times are "yyyy-MM-dd HH:mm:ss" wall-clock
// texts in the device zone (ICU's default zone); the report screens exchange
// calendar days as "yyyy/MM/dd". Patterns are Unicode (TR35) date patterns,
// read strictly and in full. "Now" is Clock::instance().now(). Every call makes
// its own formatter and calendar, so any thread may call.
class NSDate_Extensions {
public:
    // A duration split into whole days, hours, minutes and seconds.
    struct DurationComponents {
        int day = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
    };

    // --- Dates from and to texts ---

    // The text read with the pattern in UTC; nothing when it does not parse.
    static std::optional<QDateTime> ToNSDate(const QString& text, const QString& format);
    // The date written with the pattern in the device zone.
    static QString ToNSString(const QDateTime& date, const QString& format);
    // "yyyy-MM-dd HH:mm:ss" in the device zone; now when the text does not parse.
    static QDateTime dateFromString(const QString& text);
    // The device-zone wall clock read as if it were UTC, to the whole second:
    // an instant shifted by the zone's offset. Only differences of two are meaningful.
    static QDateTime now();
    // 00:00 UTC of today's device-zone calendar date.
    static QDateTime todayDate();
    // (now + seconds) written with the pattern in GMT, then read with dateFromString.
    static QDateTime dateFromTimeInterval(double seconds, const QString& format);
    static DurationComponents dateFromTimeInterval(double seconds);
    // "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" and "MM-dd" in the device zone.
    static QString dateToDayStr(const QDateTime& date);
    static QString dateToDayMDStr(const QDateTime& date);
    static QString dateToMDStr(const QDateTime& date);
    // Seconds since 1970 of now shifted by the device zone's offset, as decimal text.
    static QString CurrentTimeSP();
    // Now, in seconds since 1970.
    static double dateToInterval();
    // Now as "yyyy-MM-dd HH:mm:ss" and as "yyyy-MM-dd", device zone.
    static QString currentDate();
    static QString currentDay();
    // The date's weekday in the device zone: Monday 0 ... Sunday 6.
    static int todayIsWeekDay(const QDateTime& date);
    // (now - n days) written with the pattern in the device zone.
    static QString getDateFromDay(int days, const QString& format);

    // Seconds since 1970 as "yyyy-MM-dd HH:mm" in the device zone.
    static QString dateStringFormTimeInterval(double seconds);
    static QString dateFromTimerInterval(const QVariant& seconds);
    // A server time text as "MM-dd HH:mm" (now when it does not parse).
    static QString dateFromTimerStr(const QString& text);

    // --- Calendar days as "yyyy/MM/dd" ---

    // The day n days after (before) the given day; "" when the text is not a day.
    static QString dateWithDateFromNow(const QString& day, int days);
    static QString dateWithDateBeforeNow(const QString& day, int days);
    // 00:00 UTC of the day, moved back n days in the device calendar.
    static std::optional<QDateTime> getDateBeforeNow(const QString& day, int days);

    // --- Relative labels ---
    // Whole days from the local midnight that begins the date's day to now
    // decide: 7 or more give the date, 2 to 6 the weekday name ("星期天" to
    // "星期六"), 1 "昨天", anything else (today, or a later day) "HH:mm".

    // With the time after the day: "2026-01-05 10:00", "星期一 10:00",
    // "昨天 10:00", "10:00". An invalid date means now.
    static QString dateToStringDateTime(const QDateTime& date = {});
    // The day alone: "2026-01-05", "星期一", "昨天", "10:00".
    static QString dateToStringDate(const QDateTime& date);
    static QString dateToDescription(const QDateTime& date);
    // As dateToStringDateTime, for a valid date.
    static QString dateToHourMinuteDescription(const QDateTime& date);
    // As above for a server time text; "" when it does not parse.
    static QString dateToDescription(const QString& text);
    static QString dateToDescriptionWithTime(const QString& text);

    // Elapsed-day labels: whole 24-hour periods from the moment to now give
    // more than 7 "一周前", 4 to 7 "N天前", 2 "前天", 1 "昨天", otherwise
    // nothing; then a space and the time: the moment's UTC "HH:mm", or the time
    // part of the text without its seconds.
    static QString dateFormatterDescription(double seconds);
    static QString dateFormatterDescription(const QString& text, double seconds);
};
