/*
 * Turns days into text and back in one shared format, and computes the current local day and the
 * first day of a week or month.
 */
#include "presenter/shop/ShopDateRules.h"

#include "platform/dispatch/Clock.h"

#include <QDateTime>
#include <QTimeZone>

namespace {
const QString kDayFormat = QStringLiteral("yyyy/MM/dd");
} // namespace

QString ShopDateRules::dayText(const QDate& day) {
    return day.toString(kDayFormat);
}

// Also rejects days that do not exist, such as 2023/02/30.
std::optional<QDate> ShopDateRules::parseDay(const QString& text) {
    const QDate day = QDate::fromString(text, kDayFormat);
    if (!day.isValid()) {
        return std::nullopt;
    }
    return day;
}

QDate ShopDateRules::dayIn(const QDateTime& instant, const QTimeZone& zone) {
    return instant.toTimeZone(zone).date();
}

QDate ShopDateRules::today() {
    return Clock::instance().now().toLocalTime().date();
}

QDate ShopDateRules::stepDays(const QDate& day, int n) {
    return day.addDays(n);
}

// Weeks begin on Monday: Wednesday is 3, so 1 - 3 steps back two days, and Sunday steps back six.
QDate ShopDateRules::weekStart(const QDate& day) {
    // dayOfWeek: Monday 1 .. Sunday 7.
    return day.addDays(1 - day.dayOfWeek());
}

QDate ShopDateRules::monthStart(const QDate& day) {
    return QDate(day.year(), day.month(), 1);
}

QDate ShopDateRules::pickerMinimum(const QDate& shown) {
    return shown.addDays(-kPickerDaysBack);
}
