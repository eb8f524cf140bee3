// The rules of the shop reports without a window: days, figures and shares.
#include "DBModel/ShopFigures.h"
#include "DBModel/ShopReportRecords.h"
#include "cell/OperateCell.h"
#include "presenter/shop/ShopDateRules.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QDate day(int y, int m, int d) {
    return QDate(y, m, d);
}

// A week runs from Monday to Sunday, so a Sunday belongs to the Monday six days before it: 13
// December 2026 gives the 7th. The start may lie in the month or year before, while the month's
// start never leaves the day's own month.
TEST(ShopDateRulesTest, WeekStartsOnMondayAndMonthOnTheFirst) {
    struct Case {
        QDate day;
        QDate monday;
        QDate first;
    };
    const Case cases[] = {
        {day(2026, 12, 13), day(2026, 12, 7), day(2026, 12, 1)}, // a Sunday
        {day(2026, 12, 7), day(2026, 12, 7), day(2026, 12, 1)},  // a Monday is its own week's start
        {day(2026, 12, 1), day(2026, 11, 30), day(2026, 12, 1)}, // the week reaches back into November
        {day(2024, 3, 3), day(2024, 2, 26), day(2024, 3, 1)},    // across a leap February
        {day(2024, 2, 29), day(2024, 2, 26), day(2024, 2, 1)},
        {day(2027, 1, 2), day(2026, 12, 28), day(2027, 1, 1)}, // across the year
    };
    for (const Case& c : cases) {
        // The date is added to the message because the loop would otherwise not show which row
        // failed.
        EXPECT_EQ(ShopDateRules::weekStart(c.day), c.monday) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(ShopDateRules::monthStart(c.day), c.first) << c.day.toString(Qt::ISODate).toStdString();
    }
}

TEST(ShopDateRulesTest, DayStepsAreCalendarDaysAcrossLeapYearsAndDaylightSaving) {
    // The same step back from 1 March ends on the 28th or the 29th, depending on the leap year.
    EXPECT_EQ(ShopDateRules::stepDays(day(2026, 3, 1), -1), day(2026, 2, 28));
    EXPECT_EQ(ShopDateRules::stepDays(day(2024, 3, 1), -1), day(2024, 2, 29));
    EXPECT_EQ(ShopDateRules::stepDays(day(2026, 12, 31), 1), day(2027, 1, 1));
    // Berlin moves its clocks on 29 March 2026: the day after the 28th is the 29th, and the
    // day of an instant late on the 29th in Berlin is the 29th there and the 29th in Shanghai only
    // until 16:00 UTC.
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone shanghai("Asia/Shanghai");
    // Both zones come from the system's time zone data; without them the expected days would mean
    // nothing, so the test stops.
    ASSERT_TRUE(berlin.isValid());
    ASSERT_TRUE(shanghai.isValid());
    // Berlin is one hour ahead of UTC that evening, so this instant is 22:30 UTC.
    const QDateTime lateOn28 = QDateTime(day(2026, 3, 28), QTime(23, 30), berlin);
    // The instant is turned into a day first and only then stepped. Adding seconds to the instant
    // would skip a day here, as the next check shows.
    const QDate next = ShopDateRules::stepDays(ShopDateRules::dayIn(lateOn28, berlin), 1);
    EXPECT_EQ(next, day(2026, 3, 29));
    // 86 400 s after 23:30 on the 28th is already 00:30 on the 30th in Berlin (the 29th has 23 hours).
    EXPECT_EQ(ShopDateRules::dayIn(lateOn28.addSecs(86400), berlin), day(2026, 3, 30));
    // 17:00 UTC is 19:00 in Berlin, now two hours ahead, but 01:00 on the next day in Shanghai,
    // eight hours ahead.
    const QDateTime instant = QDateTime(day(2026, 3, 29), QTime(17, 0), QTimeZone::utc());
    EXPECT_EQ(ShopDateRules::dayIn(instant, berlin), day(2026, 3, 29));
    EXPECT_EQ(ShopDateRules::dayIn(instant, shanghai), day(2026, 3, 30));
}

TEST(ShopDateRulesTest, DayTextsPickerLimitsAndTheNextDayControl) {
    EXPECT_EQ(ShopDateRules::dayText(day(2026, 1, 6)), QStringLiteral("2026/01/06"));
    EXPECT_EQ(ShopDateRules::parseDay(QStringLiteral("2026/01/06")), day(2026, 1, 6));
    // Only the form with slashes is read, and a date that the calendar does not have is refused
    // instead of being moved into March.
    EXPECT_FALSE(ShopDateRules::parseDay(QStringLiteral("2026-01-06")));
    EXPECT_FALSE(ShopDateRules::parseDay(QStringLiteral("2026/02/30")));
    // The limit lies 30 days back, not one month. Both readings agree for 13 December, but from 1
    // March 2026 a month would give 1 February, while 30 days give 30 January.
    EXPECT_EQ(ShopDateRules::pickerMinimum(day(2026, 12, 13)), day(2026, 11, 13));
    EXPECT_EQ(ShopDateRules::pickerMinimum(day(2026, 3, 1)), day(2026, 1, 30));
    // The control is hidden once the shown day is today, so the user cannot step into the future.
    EXPECT_FALSE(ShopDateRules::showsNextDay(day(2026, 12, 13), day(2026, 12, 13)));
    EXPECT_TRUE(ShopDateRules::showsNextDay(day(2026, 12, 12), day(2026, 12, 13)));
}

TEST(ShopFiguresTest, FormatsAndSharesWithAZeroTotal) {
    EXPECT_EQ(ShopFigures::count(42), QStringLiteral("42"));
    EXPECT_EQ(ShopFigures::count(0), QStringLiteral("0"));
    EXPECT_EQ(ShopFigures::amount(5212.13), QStringLiteral("5212.13"));
    EXPECT_EQ(ShopFigures::amount(0), QStringLiteral("0.00"));
    EXPECT_EQ(ShopFigures::rate(10.11), QStringLiteral("10.11%"));
    EXPECT_EQ(ShopFigures::rate(0), QStringLiteral("0.00%"));
    // Read as double: a single-precision read would print 5212.129883 as 5212.13 too, but 16777217 not.
    EXPECT_EQ(ShopFigures::count(16777217), QStringLiteral("16777217"));

    // Each share is its value over the sum, rounded to two decimals: 2 of 4 is 50.00%.
    EXPECT_EQ(ShopFigures::shares({2, 1, 1}),
              QStringList({QStringLiteral("50.00%"), QStringLiteral("25.00%"), QStringLiteral("25.00%")}));
    EXPECT_EQ(ShopFigures::shares({1, 2}), QStringList({QStringLiteral("33.33%"), QStringLiteral("66.67%")}));
    // A total of zero gives a share of zero for each entry instead of a division by zero, and an
    // empty list stays empty.
    EXPECT_EQ(ShopFigures::shares({0, 0}), QStringList({QStringLiteral("0.00%"), QStringLiteral("0.00%")}));
    EXPECT_TRUE(ShopFigures::shares({}).isEmpty());
}

TEST(ShopFiguresTest, RecordsReadMissingAndTextFieldsTolerantly) {
    // Numbers may come as text, as null or not at all: "12" is read as 12, while the null
    // orderRate and the absent serviceNum become 0.
    const CumServiceDetailModel card = CumServiceDetailModel::fromJson(
        QJsonObject{{"consultNum", "12"}, {"answerRate", 97.5}, {"orderRate", QJsonValue::Null}}, "当日");
    EXPECT_EQ(card.consultNum, 12);
    EXPECT_EQ(card.answerRate, 97.5);
    EXPECT_EQ(card.orderRate, 0);
    EXPECT_EQ(card.serviceNum, 0);
    // The conversion works in both directions: the number 1234 becomes text for the customer, and
    // the text "2" becomes a number for the mark.
    const CustomManageModel customer =
        CustomManageModel::fromJson(QJsonObject{{"customer", 1234}, {"mark", "2"}});
    EXPECT_EQ(customer.customer, QStringLiteral("1234"));
    EXPECT_EQ(customer.mark, 2);
    EXPECT_EQ(customer.waiter, QString());
    const CumServiceModel agent = CumServiceModel::fromJson(
        QJsonObject{{"id", 501}, {"pin", "a"}, {"serverRate", "98"}, {"maxServer", "20"}});
    EXPECT_EQ(agent.cumId, QStringLiteral("501"));
    // The rate is formatted while the record is read, so the model holds text ready to show and
    // not a number to calculate with.
    EXPECT_EQ(agent.serverRate, QStringLiteral("98.00%"));
    EXPECT_EQ(agent.maxServer, 20);
}

TEST(ShopFiguresTest, OverviewCardsShowTheirOwnFiguresInTheirFormats) {
    // One body serves all card types; the number passed to fromJson decides which of its fields
    // are shown, in which order and format. Some values are text on purpose, to show that they are
    // formatted like numbers.
    const QJsonObject body{
        {"upv", 1520},           {"customNum", 86},           {"collectNum", 41}, {"shopCollectNum", 12},
        {"ordAmt", "5212.13"},   {"ordCustNum", 19},          {"shopOrder", 23},  {"avgCustPrice", "275.35"},
        {"custDealRate", 10.11}, {"firstPaymentRate", "61.2"}};
    EXPECT_EQ(OperateCell::figureTexts(OperateModel::fromJson(1, body)),
              QStringList({"1520", "86", "41", "12"}));
    EXPECT_EQ(OperateCell::figureTexts(OperateModel::fromJson(2, body)),
              QStringList({"5212.13", "19", "23", "275.35"}));
    EXPECT_EQ(OperateCell::figureTexts(OperateModel::fromJson(3, body)), QStringList({"10.11%", "61.20%"}));
    // The body has no fields for this card, so both rates fall back to zero and still carry their
    // format.
    EXPECT_EQ(OperateCell::figureTexts(OperateModel::fromJson(4, body)), QStringList({"0.00%", "0.00%"}));
    // A type outside the known cards falls back to the captions of the first one.
    EXPECT_EQ(OperateCell::captions(9), OperateCell::captions(1));
    EXPECT_EQ(OperateCell::getIconNameByType(4), QStringLiteral("回访"));
}

} // namespace
