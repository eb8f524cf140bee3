// The rules of the shop reports without a window: days, figures, shares, and
// the lists' paging and dropping of replies no longer shown.
#include "DBModel/ShopFigures.h"
#include "DBModel/ShopReportRecords.h"
#include "cell/OperateCell.h"
#include "presenter/shop/ShopDateRules.h"
#include "viewController/shop/CumServiceList.h"
#include "viewController/shop/CustomManageList.h"
#include "viewController/shop/OrderDayList.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

QDate day(int y, int m, int d) {
    return QDate(y, m, d);
}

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
        EXPECT_EQ(ShopDateRules::weekStart(c.day), c.monday) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(ShopDateRules::monthStart(c.day), c.first) << c.day.toString(Qt::ISODate).toStdString();
    }
}

TEST(ShopDateRulesTest, DayStepsAreCalendarDaysAcrossLeapYearsAndDaylightSaving) {
    EXPECT_EQ(ShopDateRules::stepDays(day(2026, 3, 1), -1), day(2026, 2, 28));
    EXPECT_EQ(ShopDateRules::stepDays(day(2024, 3, 1), -1), day(2024, 2, 29));
    EXPECT_EQ(ShopDateRules::stepDays(day(2026, 12, 31), 1), day(2027, 1, 1));
    // Berlin moves its clocks on 29 March 2026: the day after the 28th is the 29th, and the
    // day of an instant late on the 29th in Berlin is the 29th there and the 29th in Shanghai only
    // until 16:00 UTC.
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone shanghai("Asia/Shanghai");
    ASSERT_TRUE(berlin.isValid());
    ASSERT_TRUE(shanghai.isValid());
    const QDateTime lateOn28 = QDateTime(day(2026, 3, 28), QTime(23, 30), berlin);
    const QDate next = ShopDateRules::stepDays(ShopDateRules::dayIn(lateOn28, berlin), 1);
    EXPECT_EQ(next, day(2026, 3, 29));
    // 86 400 s after 23:30 on the 28th is already 00:30 on the 30th in Berlin (the 29th has 23 hours).
    EXPECT_EQ(ShopDateRules::dayIn(lateOn28.addSecs(86400), berlin), day(2026, 3, 30));
    const QDateTime instant = QDateTime(day(2026, 3, 29), QTime(17, 0), QTimeZone::utc());
    EXPECT_EQ(ShopDateRules::dayIn(instant, berlin), day(2026, 3, 29));
    EXPECT_EQ(ShopDateRules::dayIn(instant, shanghai), day(2026, 3, 30));
}

TEST(ShopDateRulesTest, DayTextsPickerLimitsAndTheNextDayControl) {
    EXPECT_EQ(ShopDateRules::dayText(day(2026, 1, 6)), QStringLiteral("2026/01/06"));
    EXPECT_EQ(ShopDateRules::parseDay(QStringLiteral("2026/01/06")), day(2026, 1, 6));
    EXPECT_FALSE(ShopDateRules::parseDay(QStringLiteral("2026-01-06")));
    EXPECT_FALSE(ShopDateRules::parseDay(QStringLiteral("2026/02/30")));
    EXPECT_EQ(ShopDateRules::pickerMinimum(day(2026, 12, 13)), day(2026, 11, 13));
    EXPECT_EQ(ShopDateRules::pickerMinimum(day(2026, 3, 1)), day(2026, 1, 30));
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

    EXPECT_EQ(ShopFigures::shares({2, 1, 1}),
              QStringList({QStringLiteral("50.00%"), QStringLiteral("25.00%"), QStringLiteral("25.00%")}));
    EXPECT_EQ(ShopFigures::shares({1, 2}), QStringList({QStringLiteral("33.33%"), QStringLiteral("66.67%")}));
    EXPECT_EQ(ShopFigures::shares({0, 0}), QStringList({QStringLiteral("0.00%"), QStringLiteral("0.00%")}));
    EXPECT_TRUE(ShopFigures::shares({}).isEmpty());
}

TEST(ShopFiguresTest, RecordsReadMissingAndTextFieldsTolerantly) {
    const CumServiceDetailModel card = CumServiceDetailModel::fromJson(
        QJsonObject{{"consultNum", "12"}, {"answerRate", 97.5}, {"orderRate", QJsonValue::Null}}, "当日");
    EXPECT_EQ(card.consultNum, 12);
    EXPECT_EQ(card.answerRate, 97.5);
    EXPECT_EQ(card.orderRate, 0);
    EXPECT_EQ(card.serviceNum, 0);
    const CustomManageModel customer =
        CustomManageModel::fromJson(QJsonObject{{"customer", 1234}, {"mark", "2"}});
    EXPECT_EQ(customer.customer, QStringLiteral("1234"));
    EXPECT_EQ(customer.mark, 2);
    EXPECT_EQ(customer.waiter, QString());
    const CumServiceModel agent = CumServiceModel::fromJson(
        QJsonObject{{"id", 501}, {"pin", "a"}, {"serverRate", "98"}, {"maxServer", "20"}});
    EXPECT_EQ(agent.cumId, QStringLiteral("501"));
    EXPECT_EQ(agent.serverRate, QStringLiteral("98.00%"));
    EXPECT_EQ(agent.maxServer, 20);
}

TEST(ShopFiguresTest, OverviewCardsShowTheirOwnFiguresInTheirFormats) {
    const QJsonObject body{
        {"upv", 1520},           {"customNum", 86},           {"collectNum", 41}, {"shopCollectNum", 12},
        {"ordAmt", "5212.13"},   {"ordCustNum", 19},          {"shopOrder", 23},  {"avgCustPrice", "275.35"},
        {"custDealRate", 10.11}, {"firstPaymentRate", "61.2"}};
    EXPECT_EQ(OperateCell::figureTexts(OperateModel::fromJson(1, body)),
              QStringList({"1520", "86", "41", "12"}));
    EXPECT_EQ(OperateCell::figureTexts(OperateModel::fromJson(2, body)),
              QStringList({"5212.13", "19", "23", "275.35"}));
    EXPECT_EQ(OperateCell::figureTexts(OperateModel::fromJson(3, body)), QStringList({"10.11%", "61.20%"}));
    EXPECT_EQ(OperateCell::figureTexts(OperateModel::fromJson(4, body)), QStringList({"0.00%", "0.00%"}));
    EXPECT_EQ(OperateCell::captions(9), OperateCell::captions(1));
    EXPECT_EQ(OperateCell::getIconNameByType(4), QStringLiteral("回访"));
}

QJsonArray customers(int count, int from = 0) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{{"customer", QStringLiteral("c%1").arg(from + i)}, {"mark", (from + i) % 3}});
    }
    return rows;
}

TEST(CustomManageListTest, PagesAppendAndALatePageOneReplyCannotWipeThem) {
    CustomManageList list(day(2026, 1, 6));
    QSignalSpy toasts(&list, &CustomManageList::toast);
    EXPECT_FALSE(list.answered());
    const CustomManageList::Ticket first = list.currentTicket();
    list.takeReply(first, customers(10));
    EXPECT_TRUE(list.answered());
    EXPECT_EQ(list.pageIndex(), 2);
    const CustomManageList::Ticket second = list.currentTicket();
    EXPECT_EQ(second.page, 2);
    list.takeReply(second, customers(4, 10));
    EXPECT_EQ(list.allRows().size(), 14);
    // A second answer to page 1 (a refresh that was overtaken) changes nothing.
    list.takeReply(first, customers(10, 100));
    list.takeFailure(first);
    EXPECT_EQ(list.allRows().size(), 14);
    EXPECT_EQ(list.allRows().first().customer, QStringLiteral("c0"));
    EXPECT_EQ(toasts.count(), 0);
    // An empty page keeps the rows and the page number and says so.
    list.takeReply(list.currentTicket(), QJsonArray());
    EXPECT_EQ(list.pageIndex(), 3);
    EXPECT_EQ(list.allRows().size(), 14);
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("没有数据"));
}

TEST(CustomManageListTest, TheMarkFilterWorksOnEveryLoadedPage) {
    CustomManageList list(day(2026, 1, 6));
    list.takeReply(list.currentTicket(), customers(10));
    list.takeReply(list.currentTicket(), customers(5, 10));
    const int expected[] = {15, 5, 5, 5}; // all, unmarked, starred, ticked
    for (int filter = 0; filter < 4; ++filter) {
        list.setMarkFilter(filter);
        EXPECT_EQ(list.shownRows().size(), expected[filter]) << filter;
        for (const CustomManageModel& row : list.shownRows()) {
            EXPECT_TRUE(filter == 0 || row.mark == filter - 1);
        }
    }
    // A mark outside 0-2 passes only "全部".
    list.takeReply(list.currentTicket(), QJsonArray{QJsonObject{{"customer", "odd"}, {"mark", 7}}});
    EXPECT_EQ(list.shownRows().size(), 5);
    list.setMarkFilter(0);
    EXPECT_EQ(list.shownRows().size(), 16);
    list.setMarkFilter(9);
    EXPECT_EQ(list.markFilter(), 0);
}

QJsonArray orders(int count) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{{"order_id", QString::number(i)}});
    }
    return rows;
}

TEST(OrderDayListTest, AShortPageEndsTheDayAndStaleRepliesAreDropped) {
    OrderDayList list(day(2026, 1, 6));
    list.takeReply(list.currentTicket(), orders(10));
    EXPECT_TRUE(list.hasMore());
    const OrderDayList::Ticket second = list.currentTicket();
    list.takeReply(second, orders(10));
    list.takeReply(second, orders(10)); // the same page again is dropped
    EXPECT_EQ(list.rows().size(), 20);
    EXPECT_EQ(list.currentPage(), 3);
    list.takeReply(list.currentTicket(), orders(3));
    EXPECT_FALSE(list.hasMore());
    EXPECT_EQ(list.rows().size(), 23);
}

TEST(OrderDayListTest, ASearchRowIsBuiltFromTheOrderDetail) {
    const QJsonObject row =
        OrderDayList::rowFromDetail(QJsonObject{{"orderId", 20260105001LL},
                                                {"oprice", "178"},
                                                {"customerPin", "buyer_li"},
                                                {"otime", "2026-01-05 10:00:00"},
                                                {"osku", QJsonArray{QJsonObject{{"imgUrl", "/a.jpg"}}}}});
    EXPECT_EQ(row.value("order_id").toString(), QStringLiteral("20260105001"));
    EXPECT_EQ(row.value("order_seller_price").toString(), QStringLiteral("178.00"));
    EXPECT_EQ(row.value("customPin").toString(), QStringLiteral("buyer_li"));
    EXPECT_EQ(row.value("order_img_url").toString(), QStringLiteral("/a.jpg"));
    EXPECT_EQ(row.value("order_start_time").toString(), QStringLiteral("2026-01-05 10:00:00"));
    EXPECT_FALSE(row.contains("order_state_remark"));
    EXPECT_EQ(OrderDayList::rowFromDetail(QJsonObject{{"osku", "none"}}).value("order_img_url").toString(),
              QString());
}

TEST(OrderDayListTest, ASearchForBlanksIsRefusedWithoutARequest) {
    OrderDayList list(day(2026, 1, 6));
    list.takeReply(list.currentTicket(), orders(4));
    QSignalSpy toasts(&list, &OrderDayList::toast);
    QSignalSpy busy(&list, &OrderDayList::busyChanged);
    list.search(QStringLiteral(" \t "));
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("请输入订单号"));
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(list.rows().size(), 4);
}

QJsonArray agentGroups() {
    const auto agent = [](int id, int max, const char* group) {
        return QJsonObject{{"id", id},
                           {"pin", QStringLiteral("p%1").arg(id)},
                           {"serverRate", 0},
                           {"maxServer", max},
                           {"groupName", group}};
    };
    return QJsonArray{QJsonObject{{"groupName", "售前组"},
                                  {"waiterList", QJsonArray{agent(1, 1, "售前组"), agent(2, 1, "售前组"),
                                                            agent(3, 1, "售前组")}}},
                      QJsonObject{{"groupName", "售后组"},
                                  {"waiterList", QJsonArray{agent(4, 50, "售后组"), agent(5, 0, "售后组")}}}};
}

TEST(CumServiceListTest, PlusAndMinusStayWithinLimitsAndRecomputeTheGroupsShares) {
    CumServiceList list;
    list.takeGroups(agentGroups());
    EXPECT_EQ(list.filterRows(), QStringList({"所有客服", "售前组", "售后组"}));
    ASSERT_EQ(list.shownAgents().size(), 5);
    EXPECT_TRUE(list.plus(0));
    QList<CumServiceModel> agents = list.shownAgents();
    EXPECT_EQ(agents[0].maxServer, 2);
    EXPECT_EQ(agents[0].serverRate, QStringLiteral("50.00%"));
    EXPECT_EQ(agents[1].serverRate, QStringLiteral("25.00%"));
    EXPECT_EQ(agents[2].serverRate, QStringLiteral("25.00%"));
    EXPECT_EQ(agents[3].serverRate, QStringLiteral("0.00%")); // the other group keeps its share
    EXPECT_FALSE(list.plus(3));                               // at 50
    EXPECT_FALSE(list.minus(4));                              // at 0
    EXPECT_EQ(list.shownAgents()[3].maxServer, 50);
    EXPECT_EQ(list.shownAgents()[4].maxServer, 0);
    EXPECT_TRUE(list.minus(3));
    EXPECT_TRUE(list.minus(3));
    EXPECT_EQ(list.shownAgents()[3].maxServer, 48);
    EXPECT_EQ(list.shownAgents()[3].serverRate, QStringLiteral("100.00%"));
    // A whole group at 0 shows 0.00% for everyone in it.
    list.setFilter(2);
    for (int i = 0; i < 48; ++i) {
        EXPECT_TRUE(list.minus(0));
    }
    EXPECT_EQ(list.shownAgents()[0].serverRate, QStringLiteral("0.00%"));
    EXPECT_EQ(list.shownAgents()[1].serverRate, QStringLiteral("0.00%"));
}

TEST(CumServiceListTest, TheSaveCarriesEveryChangedAgentWhicheverFilterIsShown) {
    CumServiceList list;
    EXPECT_FALSE(list.hasChanges());
    list.takeGroups(agentGroups());
    list.setFilter(1);
    EXPECT_TRUE(list.plus(1));
    list.setFilter(2);
    EXPECT_TRUE(list.plus(1));
    EXPECT_TRUE(list.minus(1)); // back at its start value: still sent
    EXPECT_TRUE(list.hasChanges());
    EXPECT_EQ(list.savePayload(), QStringLiteral(R"([{"max":"2","wid":"2"},{"max":"0","wid":"5"}])"));
    // A second reply with a group of the same name replaces that group's agents.
    CumServiceList other;
    other.takeGroups(agentGroups());
    other.takeGroups(QJsonArray{QJsonObject{{"groupName", "售后组"}, {"waiterList", QJsonArray()}}});
    EXPECT_EQ(other.shownAgents().size(), 3);
}

} // namespace
