#include "Utility/NSDate_Extensions.h"

#include "platform/dispatch/Clock.h"

#include <QTimeZone>

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double msPerSecond = 1000.0;
constexpr double secondsPerDay = 86400.0;
const QString serverFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString dayFormat = QStringLiteral("yyyy/MM/dd");

icu::UnicodeString toUnicode(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

QString fromUnicode(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

UDate toUDate(const QDateTime& date) {
    return static_cast<UDate>(date.toMSecsSinceEpoch());
}

// In the device's zone as a zone object, like the store's dates: a date in plain local time asks the C
// library for the zone on each conversion, which reads the zone file's status every time.
QDateTime fromUDate(UDate date) {
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date), zone);
}

UDate nowUDate() {
    return toUDate(Clock::instance().now());
}

// Seconds to a 32-bit integer the way a C cast of the 64-bit value does;
// values that fit no 64-bit integer give 0.
qint32 toInt32(double seconds) {
    if (!(std::fabs(seconds) < 9.2e18)) {
        return 0;
    }
    return static_cast<qint32>(static_cast<quint32>(static_cast<qint64>(seconds)));
}

enum class Zone { Device, Utc };

icu::TimeZone* createZone(Zone zone) {
    return zone == Zone::Utc ? icu::TimeZone::createTimeZone("UTC") : icu::TimeZone::createDefault();
}

// A strict formatter for the pattern, in the default locale; nothing for a
// pattern that ICU does not accept. Building one costs many times what using
// it does, and every incoming message reads a date: each thread keeps the
// formatters it built for as long as the default zone and locale stay.
icu::SimpleDateFormat* formatter(const QString& pattern, Zone zone) {
    struct Kept {
        QString pattern;
        std::string locale;
        std::unique_ptr<icu::SimpleDateFormat> format;
    };
    thread_local std::vector<Kept> kept;
    std::unique_ptr<icu::TimeZone> timeZone(createZone(zone));
    const std::string locale = icu::Locale::getDefault().getName();
    for (const Kept& k : kept) {
        if (k.pattern == pattern && k.locale == locale && k.format->getTimeZone() == *timeZone) {
            return k.format.get();
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    format->setLenient(false);
    format->adoptTimeZone(timeZone.release());
    constexpr std::size_t kKeptPerThread = 16;
    if (kept.size() == kKeptPerThread) {
        kept.erase(kept.begin());
    }
    kept.push_back(Kept{pattern, locale, std::move(format)});
    return kept.back().format.get();
}

QString format(UDate date, const QString& pattern, Zone zone) {
    icu::SimpleDateFormat* dateFormat = formatter(pattern, zone);
    if (!dateFormat) {
        return {};
    }
    icu::UnicodeString text;
    dateFormat->format(date, text);
    return fromUnicode(text);
}

// The whole text read with the pattern; trailing characters make it fail.
std::optional<UDate> parse(const QString& text, const QString& pattern, Zone zone) {
    icu::SimpleDateFormat* dateFormat = formatter(pattern, zone);
    if (!dateFormat || text.isEmpty()) {
        return std::nullopt;
    }
    const icu::UnicodeString source = toUnicode(text);
    icu::ParsePosition position(0);
    const UDate date = dateFormat->parse(source, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) {
        return std::nullopt;
    }
    return date;
}

// This thread's strict calendar in the device zone, made anew when the zone changes.
icu::Calendar* strictCalendar() {
    thread_local std::unique_ptr<icu::GregorianCalendar> calendar;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    if (!calendar || calendar->getTimeZone() != *zone) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        made->setLenient(false);
        calendar = std::move(made);
    }
    return calendar.get();
}

// A server time as the server writes it, "yyyy-MM-dd HH:mm:ss" in ASCII digits, read
// straight into the strict calendar: every message carries one, and the formatter's
// parser costs many times more. Nothing for any other text; the formatter reads those.
std::optional<UDate> parseServerTime(const QString& text) {
    if (text.size() != 19) {
        return std::nullopt;
    }
    const char layout[] = "dddd-dd-dd dd:dd:dd";
    int fields[6] = {};
    int field = 0;
    for (int i = 0; i < 19; ++i) {
        const char16_t c = text[i].unicode();
        if (layout[i] != 'd') {
            if (c != char16_t(layout[i])) {
                return std::nullopt;
            }
            ++field;
        } else if (c >= u'0' && c <= u'9') {
            fields[field] = fields[field] * 10 + (c - u'0');
        } else {
            return std::nullopt;
        }
    }
    const auto [year, month, day, hour, minute, second] = fields;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    icu::Calendar* calendar = strictCalendar();
    if (!calendar) {
        return std::nullopt;
    }
    calendar->clear();
    calendar->set(year, month - 1, day, hour, minute, second);
    UErrorCode status = U_ZERO_ERROR;
    const UDate date = calendar->getTime(status);
    return U_SUCCESS(status) ? std::optional(date) : std::nullopt;
}

// A Gregorian calendar in the device zone set to the date.
std::unique_ptr<icu::GregorianCalendar> gregorianAt(UDate date, Zone zone = Zone::Device) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(createZone(zone), status);
    calendar->setTime(date, status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

int field(const icu::Calendar& calendar, UCalendarDateFields which) {
    UErrorCode status = U_ZERO_ERROR;
    return calendar.get(which, status);
}

const QString& weekdayName(int weekday) {
    static const QString names[] = {
        QStringLiteral("星期天"), QStringLiteral("星期一"), QStringLiteral("星期二"),
        QStringLiteral("星期三"), QStringLiteral("星期四"), QStringLiteral("星期五"),
        QStringLiteral("星期六"),
    };
    return names[(weekday - 1 + 7) % 7];
}

QString relativeLabel(UDate date, bool withTime) {
    const auto calendar = gregorianAt(date);
    if (!calendar) {
        return {};
    }
    const int year = field(*calendar, UCAL_YEAR);
    const int month = field(*calendar, UCAL_MONTH) + 1;
    const int day = field(*calendar, UCAL_DATE);
    const int hour = field(*calendar, UCAL_HOUR_OF_DAY);
    const int minute = field(*calendar, UCAL_MINUTE);
    const int weekday = field(*calendar, UCAL_DAY_OF_WEEK);

    // Days count from the local midnight that begins the date's day, so 23:59
    // yesterday seen at 00:01 today is already a day back.
    UErrorCode status = U_ZERO_ERROR;
    calendar->set(year, month - 1, day, 0, 0, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    const UDate midnight = calendar->getTime(status);
    if (U_FAILURE(status)) {
        return {};
    }
    const double days = std::trunc((nowUDate() - midnight) / msPerSecond / secondsPerDay);

    const QString time = QString::asprintf("%02d:%02d", hour, minute);
    QString label;
    if (days >= 7) {
        label = QString::asprintf("%02d-%02d-%02d", year, month, day);
    } else if (days >= 2) {
        label = weekdayName(weekday);
    } else if (days == 1) {
        label = QStringLiteral("昨天");
    } else {
        return time;
    }
    return withTime ? label + u' ' + time : label;
}

QString elapsedDayLabel(double seconds) {
    const double days = std::trunc((nowUDate() / msPerSecond - seconds) / secondsPerDay);
    if (days > 7) {
        return QStringLiteral("一周前");
    }
    if (days >= 4) {
        return QStringLiteral("%1天前").arg(static_cast<int>(days));
    }
    if (days == 2) {
        return QStringLiteral("前天");
    }
    if (days == 1) {
        return QStringLiteral("昨天");
    }
    return {};
}

} // namespace

std::optional<QDateTime> NSDate_Extensions::ToNSDate(const QString& text, const QString& format) {
    const auto date = parse(text, format, Zone::Utc);
    return date ? std::optional(fromUDate(*date)) : std::nullopt;
}

QString NSDate_Extensions::ToNSString(const QDateTime& date, const QString& pattern) {
    return date.isValid() ? format(toUDate(date), pattern, Zone::Device) : QString();
}

QDateTime NSDate_Extensions::dateFromString(const QString& text) {
    auto date = parseServerTime(text);
    if (!date) {
        date = parse(text, serverFormat, Zone::Device);
    }
    return fromUDate(date ? *date : nowUDate());
}

QDateTime NSDate_Extensions::now() {
    return ToNSDate(format(nowUDate(), serverFormat, Zone::Device), serverFormat).value_or(QDateTime());
}

QDateTime NSDate_Extensions::todayDate() {
    return ToNSDate(format(nowUDate(), dayFormat, Zone::Device), dayFormat).value_or(QDateTime());
}

QDateTime NSDate_Extensions::dateFromTimeInterval(double seconds, const QString& pattern) {
    return dateFromString(format(nowUDate() + seconds * msPerSecond, pattern, Zone::Utc));
}

NSDate_Extensions::DurationComponents NSDate_Extensions::dateFromTimeInterval(double seconds) {
    const qint32 whole = toInt32(seconds);
    const qint32 rest = whole % 86400;
    return {whole / 86400, rest / 3600, rest % 3600 / 60, rest % 60};
}

QString NSDate_Extensions::dateToDayStr(const QDateTime& date) {
    return ToNSString(date, QStringLiteral("yyyy-MM-dd"));
}

QString NSDate_Extensions::dateToDayMDStr(const QDateTime& date) {
    return ToNSString(date, serverFormat);
}

QString NSDate_Extensions::dateToMDStr(const QDateTime& date) {
    return ToNSString(date, QStringLiteral("MM-dd"));
}

QString NSDate_Extensions::CurrentTimeSP() {
    const UDate now = nowUDate();
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(now, false, raw, dst, status);
    return QString::number(toInt32((now + raw + dst) / msPerSecond));
}

double NSDate_Extensions::dateToInterval() {
    return nowUDate() / msPerSecond;
}

QString NSDate_Extensions::currentDate() {
    return format(nowUDate(), serverFormat, Zone::Device);
}

QString NSDate_Extensions::currentDay() {
    return format(nowUDate(), QStringLiteral("yyyy-MM-dd"), Zone::Device);
}

int NSDate_Extensions::todayIsWeekDay(const QDateTime& date) {
    const auto calendar = date.isValid() ? gregorianAt(toUDate(date)) : nullptr;
    // Gregorian weekdays run from Sunday 1 to Saturday 7.
    return calendar ? (field(*calendar, UCAL_DAY_OF_WEEK) + 5) % 7 : 0;
}

QString NSDate_Extensions::getDateFromDay(int days, const QString& pattern) {
    return format(nowUDate() - days * secondsPerDay * msPerSecond, pattern, Zone::Device);
}

QString NSDate_Extensions::dateStringFormTimeInterval(double seconds) {
    return format(seconds * msPerSecond, serverFormat, Zone::Device).left(16);
}

QString NSDate_Extensions::dateFromTimerInterval(const QVariant& seconds) {
    return dateStringFormTimeInterval(seconds.toDouble());
}

QString NSDate_Extensions::dateFromTimerStr(const QString& text) {
    return ToNSString(dateFromString(text), QStringLiteral("MM-dd HH:mm"));
}

QString NSDate_Extensions::dateWithDateFromNow(const QString& day, int days) {
    // Read, moved and written in UTC, so the result does not depend on the device zone.
    const auto date = parse(day, dayFormat, Zone::Utc);
    const auto calendar = date ? gregorianAt(*date, Zone::Utc) : nullptr;
    if (!calendar) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(UCAL_DATE, days, status);
    const UDate moved = calendar->getTime(status);
    return U_SUCCESS(status) ? format(moved, dayFormat, Zone::Utc) : QString();
}

QString NSDate_Extensions::dateWithDateBeforeNow(const QString& day, int days) {
    return dateWithDateFromNow(day, -days);
}

std::optional<QDateTime> NSDate_Extensions::getDateBeforeNow(const QString& day, int days) {
    const auto date = parse(day, dayFormat, Zone::Utc);
    if (!date) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    calendar->setTime(*date, status);
    calendar->add(UCAL_DATE, -days, status);
    const UDate moved = calendar->getTime(status);
    return U_SUCCESS(status) ? std::optional(fromUDate(moved)) : std::nullopt;
}

QString NSDate_Extensions::dateToStringDateTime(const QDateTime& date) {
    return relativeLabel(date.isValid() ? toUDate(date) : nowUDate(), true);
}

QString NSDate_Extensions::dateToStringDate(const QDateTime& date) {
    return date.isValid() ? relativeLabel(toUDate(date), false) : QString();
}

QString NSDate_Extensions::dateToDescription(const QDateTime& date) {
    return dateToStringDate(date);
}

QString NSDate_Extensions::dateToHourMinuteDescription(const QDateTime& date) {
    return date.isValid() ? relativeLabel(toUDate(date), true) : QString();
}

QString NSDate_Extensions::dateToDescription(const QString& text) {
    const auto date = parse(text, serverFormat, Zone::Device);
    return date ? relativeLabel(*date, false) : QString();
}

QString NSDate_Extensions::dateToDescriptionWithTime(const QString& text) {
    const auto date = parse(text, serverFormat, Zone::Device);
    return date ? relativeLabel(*date, true) : QString();
}

QString NSDate_Extensions::dateFormatterDescription(double seconds) {
    return elapsedDayLabel(seconds) + u' ' +
           format(seconds * msPerSecond, QStringLiteral("HH:mm"), Zone::Utc);
}

QString NSDate_Extensions::dateFormatterDescription(const QString& text, double seconds) {
    // The time part of "yyyy-MM-dd HH:mm:ss" without its seconds; a text too
    // short for that gives no time rather than a cut before its start.
    QString time;
    const qsizetype space = text.indexOf(u' ');
    if (space >= 0) {
        const QString after = text.mid(space + 1);
        time = after.left(qMax<qsizetype>(0, after.size() - 3));
    }
    return elapsedDayLabel(seconds) + u' ' + time;
}
