/*
 * Checks how dates become labels and texts, and how texts are read back, against a clock that the
 * tests control. The code under test depends on two process-wide settings, the clock instance and
 * the ICU default time zone, so the fixture installs both before each test and puts them back
 * afterwards. Tests set the current moment first, sometimes switch the zone, and then compare
 * results. Several functions deliberately mix zones, reading in UTC and writing in the device zone
 * or the reverse, and the expected values pin down which does what.
 */
#include "Utility/NSDate_Extensions.h"

#include "platform/dispatch/ManualClock.h"

#include <unicode/timezone.h>

#include <QTimeZone>

#include <gtest/gtest.h>
#include <unicode/smpdtfmt.h>

#include <limits>
#include <memory>

namespace {

using D = NSDate_Extensions;

// Default zone for the dates built below; it matches the zone the fixture gives ICU, so plain
// calls to at() mean device-local time.
const QTimeZone shanghai("Asia/Shanghai");

QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, const QTimeZone& zone = shanghai) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone);
}

// A device in a fixed zone (UTC+8 by default) whose clock stands still until moved.
class DateTexts : public ::testing::Test {
protected:
    // The old default zone must be saved before useZone replaces it. createDefault returns a copy
    // that the caller owns, hence the smart pointer.
    void SetUp() override {
        savedZone_.reset(icu::TimeZone::createDefault());
        useZone("Asia/Shanghai");
        Clock::setInstance(&clock_);
    }
    // The clock is unhooked here because clock_ dies with the fixture and the global pointer would
    // otherwise dangle. setDefault copies the zone, so savedZone_ keeps its ownership.
    void TearDown() override {
        Clock::setInstance(nullptr);
        icu::TimeZone::setDefault(*savedZone_);
    }
    // adoptDefault takes ownership of the new zone, so nothing has to be deleted here. Tests may
    // call this again midway to move the device.
    static void useZone(const char* id) { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id)); }
    void setNow(const QDateTime& now) { clock_.setNow(now); }

    ManualClock clock_;
    std::unique_ptr<icu::TimeZone> savedZone_;
};

// One row holds a moment, a date and the two labels expected for it. Each label is checked against
// several functions, not just the one noted beside it.
struct LabelCase {
    const char* what;
    QDateTime now;
    QDateTime date;
    const char* withTime; // dateToStringDateTime
    const char* dayOnly;  // dateToDescription
};

// Calendar days count, not elapsed hours: 23:59 seen at 00:01 is two minutes old and already
// yesterday. Two to six days back give a weekday name, seven or more the full date, and today or a
// future date only the time.
TEST_F(DateTexts, RelativeLabelsCountDaysFromTheDatesLocalMidnight) {
    const LabelCase cases[] = {
        {"earlier today", at(2026, 1, 7, 15, 30), at(2026, 1, 7, 9, 5), "09:05", "09:05"},
        {"midnight today", at(2026, 1, 7, 0, 1), at(2026, 1, 7, 0, 0), "00:00", "00:00"},
        {"23:59 yesterday at 00:01", at(2026, 1, 7, 0, 1), at(2026, 1, 6, 23, 59), "昨天 23:59", "昨天"},
        {"yesterday morning late at night", at(2026, 1, 7, 23, 59), at(2026, 1, 6, 0, 0), "昨天 00:00",
         "昨天"},
        {"two days back", at(2026, 1, 7, 0, 1), at(2026, 1, 5, 23, 0), "星期一 23:00", "星期一"},
        {"three days back", at(2026, 1, 7, 12, 0), at(2026, 1, 4, 8, 30), "星期天 08:30", "星期天"},
        {"six days back", at(2026, 1, 7, 23, 59), at(2026, 1, 1, 0, 0), "星期四 00:00", "星期四"},
        {"seven days back", at(2026, 1, 7, 0, 0), at(2025, 12, 31, 10, 0), "2025-12-31 10:00", "2025-12-31"},
        {"long ago", at(2026, 1, 7), at(2016, 2, 29, 7, 8), "2016-02-29 07:08", "2016-02-29"},
        {"two days ahead", at(2026, 1, 7, 9, 0), at(2026, 1, 9, 12, 0), "12:00", "12:00"},
        {"later today", at(2026, 1, 7, 9, 0), at(2026, 1, 7, 18, 45), "18:45", "18:45"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.what);
        setNow(c.now);
        EXPECT_EQ(D::dateToStringDateTime(c.date), QString::fromUtf8(c.withTime));
        EXPECT_EQ(D::dateToHourMinuteDescription(c.date), QString::fromUtf8(c.withTime));
        EXPECT_EQ(D::dateToDescription(c.date), QString::fromUtf8(c.dayOnly));
        EXPECT_EQ(D::dateToStringDate(c.date), QString::fromUtf8(c.dayOnly));
        // The text overloads read their input in the device zone, which is Shanghai here, so the
        // date is written in that zone to describe the same moment.
        const QString serverText = c.date.toTimeZone(shanghai).toString(u"yyyy-MM-dd HH:mm:ss");
        EXPECT_EQ(D::dateToDescription(serverText), QString::fromUtf8(c.dayOnly));
        EXPECT_EQ(D::dateToDescriptionWithTime(serverText), QString::fromUtf8(c.withTime));
    }
}

TEST_F(DateTexts, LabelsFollowTheDeviceZone) {
    // 2026-01-06 20:00 UTC is 04:00 on the 7th in UTC+8 but still the 6th in New York.
    setNow(at(2026, 1, 7, 4, 0));
    const QDateTime date = at(2026, 1, 6, 20, 0, 0, QTimeZone::utc());
    EXPECT_EQ(D::dateToStringDateTime(date), QStringLiteral("04:00"));
    // The clock does not move, only the zone. Now becomes 15:00 on the 6th, so noon UTC on the 5th
    // turns into 07:00 yesterday.
    useZone("America/New_York");
    EXPECT_EQ(D::dateToStringDateTime(date), QStringLiteral("15:00"));
    EXPECT_EQ(D::dateToStringDateTime(at(2026, 1, 5, 12, 0, 0, QTimeZone::utc())),
              QStringLiteral("昨天 07:00"));
}

TEST_F(DateTexts, NothingMeansNowOnlyForTheChatLabel) {
    setNow(at(2026, 1, 7, 13, 4));
    // Called without a date, the chat label falls back to the current time; the other functions
    // answer an invalid date or unreadable text with an empty string.
    EXPECT_EQ(D::dateToStringDateTime(), QStringLiteral("13:04"));
    EXPECT_EQ(D::dateToDescription(QDateTime()), QString());
    EXPECT_EQ(D::dateToDescription(QStringLiteral("not a date")), QString());
    EXPECT_EQ(D::dateToDescriptionWithTime(QStringLiteral("2026-01-07")), QString());
}

TEST_F(DateTexts, ServerTimesAreReadStrictlyInTheDeviceZone) {
    setNow(at(2026, 1, 7, 12, 0));
    EXPECT_EQ(D::dateFromString(QStringLiteral("2026-01-04 10:20:30")), at(2026, 1, 4, 10, 20, 30));
    // Besides malformed texts, these include fields out of range, such as 30 February, which must
    // be rejected rather than rolled over into March.
    const char* const unreadable[] = {"",
                                      "garbage",
                                      "2026-01-04",
                                      "2026-01-04 10:20:30 tail",
                                      "2026-13-04 10:20:30",
                                      "2026-02-30 10:20:30",
                                      "2026-01-04 25:20:30"};
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        // The two readers fail differently: dateFromString falls back to the current time, while
        // ToNSDate returns an empty result.
        EXPECT_EQ(D::dateFromString(QString::fromUtf8(text)), clock_.now());
        EXPECT_FALSE(D::ToNSDate(QString::fromUtf8(text), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    EXPECT_EQ(D::dateFromString(QString()), clock_.now());
}

TEST_F(DateTexts, ServerTimesReadAsTheStrictFormatterReadsThem) {
    setNow(at(2026, 1, 7, 12, 0));
    // What a strict ICU formatter of the server's pattern makes of the text in the device zone.
    auto formatterReads = [&](const QString& text) {
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd HH:mm:ss"), status);
        // A lenient formatter would accept 2026-02-30 and turn it into 2 March.
        format.setLenient(false);
        const icu::UnicodeString source(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
        icu::ParsePosition position(0);
        const UDate date = format.parse(source, position);
        // Parsing can succeed and still stop early, leaving a tail unread, so the position must
        // also have reached the end of the text.
        const bool whole = position.getErrorIndex() < 0 && position.getIndex() == source.length();
        return whole ? QDateTime::fromMSecsSinceEpoch(qint64(date)) : clock_.now();
    };
    // Some of these local times are skipped or occur twice at clock changes: 8 March and 1
    // November in New York, 29 March and 25 October in Berlin. Years 0 and 1 reach back before the
    // Gregorian calendar, where ICU by default counts in the Julian one.
    const char* const texts[] = {
        "2026-01-04 10:20:30", "2024-02-29 23:59:59", "2023-02-29 12:00:00", "2026-12-31 00:00:00",
        "0001-01-01 00:00:00", "0000-01-01 00:00:00", "2026-03-08 02:30:00", "2026-11-01 01:30:00",
        "2026-03-29 02:30:00", "2026-10-25 02:30:00", "2026-04-31 10:00:00", "2026-01-04 23:60:00",
        "2026-01-04 10:20:60", "2026-1-04 10:20:30",  "2026-01-04T10:20:30", "２０２６-01-04 10:20:30",
        "9999-12-31 23:59:59", "2026-01-04 10:20:3x", " 2026-01-04 10:20:3",
    };
    for (const char* zone : {"Asia/Shanghai", "America/New_York", "Europe/Berlin", "UTC"}) {
        useZone(zone);
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(zone) + " " + text);
            const QString value = QString::fromUtf8(text);
            // Both sides fall back to the same standing clock, so a rejected text matches only if
            // both reject it.
            EXPECT_EQ(D::dateFromString(value), formatterReads(value));
        }
    }
}

// Fields absent from the pattern default to 1 January 1970. Reading 22:00 as UTC and writing it at
// UTC+8 gives 06:00 on the next day.
TEST_F(DateTexts, ToNSDateReadsUtcWhileToNSStringWritesTheDeviceZone) {
    const auto date = D::ToNSDate(QStringLiteral("22:00"), QStringLiteral("HH:mm"));
    ASSERT_TRUE(date);
    EXPECT_EQ(*date, at(1970, 1, 1, 22, 0, 0, QTimeZone::utc()));
    EXPECT_EQ(D::ToNSString(*date, QStringLiteral("HH:mm")), QStringLiteral("06:00"));
    EXPECT_EQ(D::ToNSString(QDateTime(), QStringLiteral("HH:mm")), QString());
    EXPECT_FALSE(D::ToNSDate(QStringLiteral("22:00"), QStringLiteral("yyyy/MM/dd")));
}

TEST_F(DateTexts, NowAndTodayAreWallClockReadAsUtc) {
    // The extra 600 milliseconds show that now() drops fractions of a second.
    setNow(at(2026, 1, 7, 0, 30, 15).addMSecs(600));
    EXPECT_EQ(D::now(), at(2026, 1, 7, 0, 30, 15, QTimeZone::utc()));
    // Because local digits are labelled as UTC, the result lies eight hours ahead of the real
    // moment, so it must not be mixed with true timestamps.
    EXPECT_EQ(D::now().toSecsSinceEpoch() - clock_.now().toSecsSinceEpoch(), 8 * 3600);
    EXPECT_EQ(D::todayDate(), at(2026, 1, 7, 0, 0, 0, QTimeZone::utc()));
    const QDateTime first = D::now();
    clock_.advance(61'000);
    EXPECT_EQ(first.secsTo(D::now()), 61);
}

TEST_F(DateTexts, NowBasedTexts) {
    setNow(at(2026, 1, 7, 9, 8, 7));
    EXPECT_EQ(D::currentDate(), QStringLiteral("2026-01-07 09:08:07"));
    EXPECT_EQ(D::currentDay(), QStringLiteral("2026-01-07"));
    // A positive count goes back in time and a negative one forward: 30 days after 7 January is 6
    // February.
    EXPECT_EQ(D::getDateFromDay(1, QStringLiteral("yyyy/MM/dd")), QStringLiteral("2026/01/06"));
    EXPECT_EQ(D::getDateFromDay(-30, QStringLiteral("yyyy-MM-dd")), QStringLiteral("2026-02-06"));
    EXPECT_DOUBLE_EQ(D::dateToInterval(), static_cast<double>(clock_.now().toSecsSinceEpoch()));
    // This text carries the eight-hour shift of now(), whereas dateToInterval above gives the true
    // epoch seconds.
    EXPECT_EQ(D::CurrentTimeSP(), QString::number(clock_.now().toSecsSinceEpoch() + 8 * 3600));
    // Written in GMT, read back in the device zone.
    EXPECT_EQ(D::dateFromTimeInterval(60, QStringLiteral("yyyy-MM-dd HH:mm:ss")), at(2026, 1, 7, 1, 9, 7));
}

TEST_F(DateTexts, FixedPatternsOfADate) {
    const QDateTime date = at(2026, 3, 4, 5, 6, 7);
    EXPECT_EQ(D::dateToDayStr(date), QStringLiteral("2026-03-04"));
    EXPECT_EQ(D::dateToDayMDStr(date), QStringLiteral("2026-03-04 05:06:07"));
    EXPECT_EQ(D::dateToMDStr(date), QStringLiteral("03-04"));
    // This one takes text, not a date, and drops the year and the seconds.
    EXPECT_EQ(D::dateFromTimerStr(QStringLiteral("2026-03-04 05:06:07")), QStringLiteral("03-04 05:06"));
    // The epoch itself is 08:00 in the device zone, and the text "86400" lands exactly one day
    // later.
    EXPECT_EQ(D::dateStringFormTimeInterval(0), QStringLiteral("1970-01-01 08:00"));
    EXPECT_EQ(D::dateFromTimerInterval(QStringLiteral("86400")), QStringLiteral("1970-01-02 08:00"));
}

TEST_F(DateTexts, WeekdayNumbersRunFromMonday) {
    const struct {
        QDateTime date;
        int weekday;
    } cases[] = {
        {at(2026, 1, 5, 0, 0), 0}, // Monday
        {at(2026, 1, 10, 12, 0), 5},
        {at(2026, 1, 11, 23, 59), 6}, // Sunday
        // Sunday 20:00 UTC is already Monday in UTC+8.
        {at(2026, 1, 11, 20, 0, 0, QTimeZone::utc()), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(D::todayIsWeekDay(c.date), c.weekday) << c.date.toString().toStdString();
    }
}

// The zones lie at both ends of the offset range, and two of them change their clocks, so
// arithmetic on local midnights could slip by a day. 2016 is a leap year, which is why 366 days
// lead from one New Year to the next. Unreadable days give an empty text.
TEST_F(DateTexts, DayArithmeticDoesNotDependOnTheZone) {
    const struct {
        const char* day;
        int days;
        const char* after;
    } cases[] = {
        {"2016/02/28", 1, "2016/02/29"},
        {"2016/12/31", 1, "2017/01/01"},
        {"2016/03/01", -1, "2016/02/29"},
        {"2015/03/01", -1, "2015/02/28"},
        {"2016/01/15", 0, "2016/01/15"},
        {"2016/01/01", 366, "2017/01/01"},
        {"2016/13/01", 1, ""},
        {"garbage", 1, ""},
    };
    for (const char* zone : {"Asia/Shanghai", "Pacific/Kiritimati", "America/Adak", "Europe/Berlin"}) {
        useZone(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.day);
            EXPECT_EQ(D::dateWithDateFromNow(QString::fromUtf8(c.day), c.days), QString::fromUtf8(c.after));
            // The backward function must mirror the forward one, so the same row serves both with
            // the sign turned.
            EXPECT_EQ(D::dateWithDateBeforeNow(QString::fromUtf8(c.day), -c.days),
                      QString::fromUtf8(c.after));
        }
    }
}

// Positive counts move back here, and an unreadable day gives an empty result instead of a date.
TEST_F(DateTexts, DateBeforeNowMovesUtcMidnightBack) {
    EXPECT_EQ(D::getDateBeforeNow(QStringLiteral("2016/03/01"), 1),
              at(2016, 2, 29, 0, 0, 0, QTimeZone::utc()));
    EXPECT_EQ(D::getDateBeforeNow(QStringLiteral("2016/03/01"), 0),
              at(2016, 3, 1, 0, 0, 0, QTimeZone::utc()));
    EXPECT_FALSE(D::getDateBeforeNow(QStringLiteral("yesterday"), 1));
}

TEST_F(DateTexts, DurationComponents) {
    // 90061.9 is 86400 + 3600 + 60 + 1.9, one of each unit, with the fraction dropped. This
    // overload with one argument splits a duration and does not look at the clock.
    const auto parts = D::dateFromTimeInterval(90061.9);
    EXPECT_EQ(parts.day, 1);
    EXPECT_EQ(parts.hour, 1);
    EXPECT_EQ(parts.minute, 1);
    EXPECT_EQ(parts.second, 1);
    // Infinity cannot be converted to an integer, so it has to come back as zero parts.
    const auto none = D::dateFromTimeInterval(std::numeric_limits<double>::infinity());
    EXPECT_EQ(none.day + none.hour + none.minute + none.second, 0);
}

// Elapsed time is cut down to whole days, unlike the calendar labels above: 1.99 days still count
// as one and 7.5 as seven. Less than a day, exactly three days and future moments get no label,
// yet the space before the time stays.
TEST_F(DateTexts, ElapsedDayLabelsCountWholeDaysFromTheMoment) {
    setNow(at(2026, 1, 20, 12, 0));
    const double now = static_cast<double>(clock_.now().toSecsSinceEpoch());
    const struct {
        double daysAgo;
        const char* label;
    } cases[] = {
        {0.5, ""},    {1, "昨天"},  {1.99, "昨天"}, {2, "前天"},   {3, ""},  {3.5, ""},
        {4, "4天前"}, {7, "7天前"}, {7.5, "7天前"}, {8, "一周前"}, {-2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.daysAgo);
        const double moment = now - c.daysAgo * 86400;
        // Given only a moment, the function writes its time in UTC, not in the device zone; half a
        // day before 12:00 in Shanghai is 16:00 UTC.
        const QString utcTime =
            QDateTime::fromSecsSinceEpoch(static_cast<qint64>(moment), QTimeZone::utc()).toString(u"HH:mm");
        EXPECT_EQ(D::dateFormatterDescription(moment), QString::fromUtf8(c.label) + u' ' + utcTime);
        // With a text as well, the moment decides the label and the text supplies the time.
        EXPECT_EQ(D::dateFormatterDescription(QStringLiteral("2026-01-04 10:20:30"), moment),
                  QString::fromUtf8(c.label) + QStringLiteral(" 10:20"));
    }
}

TEST_F(DateTexts, ElapsedDayLabelTakesWhateverTimeTheTextHas) {
    setNow(at(2026, 1, 20, 12, 0));
    const double yesterday = static_cast<double>(clock_.now().toSecsSinceEpoch()) - 86400;
    // What follows the space loses its last three characters, as ":30" does in a full time.
    // Without a space, or with too few characters after it, no time is left; "abcd" keeps its "a".
    EXPECT_EQ(D::dateFormatterDescription(QStringLiteral("2026-01-04"), yesterday), QStringLiteral("昨天 "));
    EXPECT_EQ(D::dateFormatterDescription(QStringLiteral("x ab"), yesterday), QStringLiteral("昨天 "));
    EXPECT_EQ(D::dateFormatterDescription(QStringLiteral("x abcd"), yesterday), QStringLiteral("昨天 a"));
}

} // namespace
