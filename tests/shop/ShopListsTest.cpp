// The shop's lists without a window: paging, filters, the saves they send and
// the dropping of replies no longer shown.
#include "presenter/shop/CumServiceList.h"
#include "presenter/shop/CustomManageList.h"
#include "presenter/shop/OrderDayList.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QDate day(int y, int m, int d) {
    return QDate(y, m, d);
}

// Names run from c<from> upward and the mark cycles 0, 1, 2 with the same number, so a second page
// made with from = 10 carries the cycle on. Ten rows from 0 hold four marks of 0 and three each of
// 1 and 2.
QJsonArray customers(int count, int from = 0) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{{"customer", QStringLiteral("c%1").arg(from + i)}, {"mark", (from + i) % 3}});
    }
    return rows;
}

TEST(CustomManageListTest, PagesAppendAndALatePageOneReplyCannotWipeThem) {
    CustomManageList list(nullptr, day(2026, 1, 6));
    QSignalSpy toasts(&list, &CustomManageList::toast);
    EXPECT_FALSE(list.answered());
    // Kept in a variable because the list moves on: after the next reply currentTicket() names
    // page 2, while this copy still names page 1 and can play the late answer below.
    const CustomManageList::Ticket first = list.currentTicket();
    list.takeReply(first, customers(10));
    EXPECT_TRUE(list.answered());
    EXPECT_EQ(list.pageIndex(), 2);
    const CustomManageList::Ticket second = list.currentTicket();
    EXPECT_EQ(second.page, 2);
    // Starting at 10 makes these c10 to c13, so the fourteen rows have distinct names.
    list.takeReply(second, customers(4, 10));
    EXPECT_EQ(list.allRows().size(), 14);
    // A second answer to page 1 (a refresh that was overtaken) changes nothing.
    list.takeReply(first, customers(10, 100));
    list.takeFailure(first);
    EXPECT_EQ(list.allRows().size(), 14);
    // The late rows start at c100. Replacing the list would leave 10 rows and appending would give
    // 24, so 14 rows beginning with c0 show that neither happened.
    EXPECT_EQ(list.allRows().first().customer, QStringLiteral("c0"));
    // The stale failure must be silent as well; a toast here would report an error for a page the
    // user already has.
    EXPECT_EQ(toasts.count(), 0);
    // An empty page keeps the rows and the page number and says so.
    list.takeReply(list.currentTicket(), QJsonArray());
    // The number started at 1 and each of the two accepted pages added one; the empty reply adds
    // nothing, so page 3 can be asked for again.
    EXPECT_EQ(list.pageIndex(), 3);
    EXPECT_EQ(list.allRows().size(), 14);
    // ASSERT stops the test here, since the next line would read past the end of the spy if no
    // toast had come.
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("没有数据"));
}

TEST(CustomManageListTest, TheMarkFilterWorksOnEveryLoadedPage) {
    CustomManageList list(nullptr, day(2026, 1, 6));
    list.takeReply(list.currentTicket(), customers(10));
    // The ticket is fetched afresh, after the first reply, so it names page 2. Rows 10 to 14 have
    // marks 1, 2, 0, 1, 2, which brings each mark to five rows.
    list.takeReply(list.currentTicket(), customers(5, 10));
    const int expected[] = {15, 5, 5, 5}; // all, unmarked, starred, ticked
    for (int filter = 0; filter < 4; ++filter) {
        list.setMarkFilter(filter);
        EXPECT_EQ(list.shownRows().size(), expected[filter]) << filter;
        for (const CustomManageModel& row : list.shownRows()) {
            // Filters 1 to 3 all expect five rows, so the count alone could not tell a wrong mark
            // from the right one. Filter n shows mark n - 1.
            EXPECT_TRUE(filter == 0 || row.mark == filter - 1);
        }
    }
    // A mark outside 0-2 passes only "全部".
    list.takeReply(list.currentTicket(), QJsonArray{QJsonObject{{"customer", "odd"}, {"mark", 7}}});
    // The loop left filter 3 set, so the new row is loaded but stays out of view; filter 0 then
    // shows 15 + 1 = 16.
    EXPECT_EQ(list.shownRows().size(), 5);
    list.setMarkFilter(0);
    EXPECT_EQ(list.shownRows().size(), 16);
    list.setMarkFilter(9);
    EXPECT_EQ(list.markFilter(), 0);
}

// Ids restart at "0" on each call, so pages built here repeat ids. The totals in the paging test
// therefore also show that rows are appended without merging equal ids.
QJsonArray orders(int count) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{{"order_id", QString::number(i)}});
    }
    return rows;
}

TEST(OrderDayListTest, AShortPageEndsTheDayAndStaleRepliesAreDropped) {
    OrderDayList list(nullptr, day(2026, 1, 6));
    list.takeReply(list.currentTicket(), orders(10));
    EXPECT_TRUE(list.hasMore());
    // Held so that the same ticket can be handed in twice. The first use moves the list to page 3,
    // which makes the second use stale; accepting it would give 30 rows and page 4.
    const OrderDayList::Ticket second = list.currentTicket();
    list.takeReply(second, orders(10));
    list.takeReply(second, orders(10)); // the same page again is dropped
    EXPECT_EQ(list.rows().size(), 20);
    EXPECT_EQ(list.currentPage(), 3);
    // Ten rows left hasMore() true, three turn it false, and the three are still added: 20 + 3 =
    // 23.
    list.takeReply(list.currentTicket(), orders(3));
    EXPECT_FALSE(list.hasMore());
    EXPECT_EQ(list.rows().size(), 23);
}

TEST(OrderDayListTest, ASearchRowIsBuiltFromTheOrderDetail) {
    // The detail uses other key names than the list reply, and the result takes the list's names,
    // so a found order can be read like a listed one. The id exceeds 32 bits, hence the LL, and
    // must come out as plain digits.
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
    // The detail has no state text, so the key is left out instead of being set to an empty one.
    EXPECT_FALSE(row.contains("order_state_remark"));
    EXPECT_EQ(OrderDayList::rowFromDetail(QJsonObject{{"osku", "none"}}).value("order_img_url").toString(),
              QString());
}

TEST(OrderDayListTest, ReplyRowsAreReadOnceAsTheirTextsAndOddFieldsShowEmpty) {
    // Expected values are given by position, in the field order used in the failure message below;
    // {} is a row with every text empty. A numeric price stays "178" here, whereas rowFromDetail
    // gives two decimals.
    const struct {
        const char* name;
        QJsonValue reply;
        OrderRow row;
    } cases[] = {
        {"every field a text",
         QJsonObject{{"order_id", "202601060001"},
                     {"order_img_url", "/goods/1.jpg"},
                     {"order_seller_price", "12.50"},
                     {"customPin", "buyer_li"},
                     {"app", "waimai"},
                     {"order_start_time", "2026-01-06 09:30:00"},
                     {"order_state_remark", "已付款"}},
         {"202601060001", "/goods/1.jpg", "12.50", "buyer_li", "waimai", "2026-01-06 09:30:00", "已付款"}},
        {"numbers as their decimal text",
         QJsonObject{{"order_id", 20260106002LL}, {"order_seller_price", 178}, {"order_state_remark", 3}},
         {"20260106002", "", "178", "", "", "", "3"}},
        {"missing, null and nested values are empty",
         QJsonObject{{"order_id", QJsonValue::Null},
                     {"customPin", QJsonArray{"buyer_li"}},
                     {"order_img_url", QJsonObject{{"url", "/x.jpg"}}}},
         {}},
        {"a row that is no object", QJsonValue("junk"), {}},
    };
    // All cases travel as one page, and row i is compared with case i. The junk entry must
    // therefore yield an empty row, not be skipped.
    QJsonArray reply;
    for (const auto& c : cases) {
        reply.append(c.reply);
    }
    OrderDayList list(nullptr, day(2026, 1, 6));
    list.takeReply(list.currentTicket(), reply);
    ASSERT_EQ(list.rows().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const OrderRow& row = list.rows()[static_cast<qsizetype>(i)];
        EXPECT_TRUE(row == cases[i].row)
            << cases[i].name << ": "
            << QStringList{row.orderId,     row.imgUrl,    row.sellerPrice, row.customPin,
                           row.customerApp, row.startTime, row.stateRemark}
                   .join(u'|')
                   .toStdString();
    }
}

TEST(OrderDayListTest, ASearchForBlanksIsRefusedWithoutARequest) {
    OrderDayList list(nullptr, day(2026, 1, 6));
    list.takeReply(list.currentTicket(), orders(4));
    // The spies are attached after the first page is loaded, so they count only what search()
    // emits.
    QSignalSpy toasts(&list, &OrderDayList::toast);
    QSignalSpy busy(&list, &OrderDayList::busy);
    QSignalSpy busyEnded(&list, &OrderDayList::busyEnded);
    list.search(QStringLiteral(" \t "));
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("请输入订单号"));
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(busyEnded.count(), 0);
    // The refusal comes before the list is touched, so the day's rows stay on screen.
    EXPECT_EQ(list.rows().size(), 4);
}

// Agents 1 to 3 share a group at 1 each, while 4 and 5 sit at the limits 50 and 0. Every incoming
// serverRate is 0, so a non-zero share can only come from a recomputation.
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
    CumServiceList list(nullptr);
    list.takeGroups(agentGroups());
    EXPECT_EQ(list.filterRows(), QStringList({"所有客服", "售前组", "售后组"}));
    ASSERT_EQ(list.shownAgents().size(), 5);
    EXPECT_TRUE(list.plus(0));
    // A share is the agent's maxServer over its group's sum: after the plus the group holds 2 + 1
    // + 1 = 4, giving 50% and 25%.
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
    // Agent 5 is at 0, so 48 / (48 + 0) is the whole group.
    EXPECT_EQ(list.shownAgents()[3].serverRate, QStringLiteral("100.00%"));
    // A whole group at 0 shows 0.00% for everyone in it.
    list.setFilter(2);
    // Under filter 2, row 0 is agent 4, now at 48, so exactly 48 steps succeed. The group's sum is
    // then 0, and the share must not be divided by it.
    for (int i = 0; i < 48; ++i) {
        EXPECT_TRUE(list.minus(0));
    }
    EXPECT_EQ(list.shownAgents()[0].serverRate, QStringLiteral("0.00%"));
    EXPECT_EQ(list.shownAgents()[1].serverRate, QStringLiteral("0.00%"));
}

TEST(CumServiceListTest, TheSaveCarriesEveryChangedAgentWhicheverFilterIsShown) {
    CumServiceList list(nullptr);
    EXPECT_FALSE(list.hasChanges());
    list.takeGroups(agentGroups());
    // Row numbers count within the shown filter: row 1 is agent 2 here and agent 5 under filter 2.
    // The save must map both back to their own ids.
    list.setFilter(1);
    EXPECT_TRUE(list.plus(1));
    list.setFilter(2);
    EXPECT_TRUE(list.plus(1));
    EXPECT_TRUE(list.minus(1)); // back at its start value: still sent
    EXPECT_TRUE(list.hasChanges());
    // The comparison is on exact text: compact JSON, max before wid, and both numbers written as
    // strings.
    EXPECT_EQ(list.savePayload(), QStringLiteral(R"([{"max":"2","wid":"2"},{"max":"0","wid":"5"}])"));
    // A second reply with a group of the same name replaces that group's agents.
    CumServiceList other(nullptr);
    other.takeGroups(agentGroups());
    other.takeGroups(QJsonArray{QJsonObject{{"groupName", "售后组"}, {"waiterList", QJsonArray()}}});
    // Only the named group is replaced: 5 - 2 = 3 agents remain, where clearing everything would
    // leave none.
    EXPECT_EQ(other.shownAgents().size(), 3);
}

} // namespace
