#pragma once

#include <QDate>
#include <QString>

#include <optional>

class QDateTime;
class QTimeZone;

// The day arithmetic of the shop reports. Days are calendar days of the local
// zone (a step over a daylight-saving change is still one day), kept as QDate
// and shown as "yyyy/MM/dd".
class ShopDateRules {
public:
    // The date pickers offer this many days before the day shown.
    static constexpr int kPickerDaysBack = 30;

    // "yyyy/MM/dd".
    static QString dayText(const QDate& day);
    // A "yyyy/MM/dd" text; nothing when it does not read.
    static std::optional<QDate> parseDay(const QString& text);
    // The calendar day of the instant in the zone.
    static QDate dayIn(const QDateTime& instant, const QTimeZone& zone);
    // Today in the local zone, by the app's clock.
    static QDate today();

    // The day n calendar days later (earlier for a negative n).
    static QDate stepDays(const QDate& day, int n);
    // The Monday of the day's week.
    static QDate weekStart(const QDate& day);
    // The 1st of the day's month.
    static QDate monthStart(const QDate& day);

    // The earliest and latest day the date picker offers when it opens on `shown`.
    static QDate pickerMinimum(const QDate& shown);
    static QDate pickerMaximum(const QDate& today) { return today; }
    // The next-day control shows only for days before today.
    static bool showsNextDay(const QDate& shown, const QDate& today) { return shown < today; }
};
