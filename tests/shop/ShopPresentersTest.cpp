// The shop screens' presenters without a window, against the local HTTP
// services on loopback and the agent's store as a real SQLite file: what each
// hands its screen, and what it tells the agent when a request fails or the
// server answers nonsense.
#include "HttpServices.h"
#include "LoopbackPlatform.h"

#include "DBModel/RecommendationGoodsDB.h"
#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/store/Store.h"
#include "presenter/shop/CumServiceFigures.h"
#include "presenter/shop/OperateOverview.h"
#include "presenter/shop/OrderDetail.h"
#include "presenter/shop/RecommendationGoodsList.h"
#include "presenter/shop/ShopDateRules.h"
#include "presenter/shop/UserOrderList.h"
#include "testmain/RequestFacts.h"
#include "testmain/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The same name opens the agent's store, becomes the session's pin and gets an account level in
// the services, so those three must agree for a request to be answered as this agent's.
const QString kAgent = u"demo_agent"_s;
// Shop reports share this one path and are told apart by their ptype query item, which is why both
// the holds and the counting below name a ptype.
const QString kShopPath = u"/mobile/api.action"_s;

// What a presenter told the agent.
struct Told {
    explicit Told(Presenter& p)
        : toasts(&p, &Presenter::toast), busy(&p, &Presenter::busy), ended(&p, &Presenter::busyEnded) {}
    // Keeps the order of emission and any repeats, so a comparison with an expected list also
    // fails on one toast too many.
    QStringList toastTexts() const {
        QStringList out;
        for (const QList<QVariant>& t : toasts) {
            out.append(t.first().toString());
        }
        return out;
    }
    QSignalSpy toasts;
    QSignalSpy busy;
    QSignalSpy ended;
};

// Members are built in the order of their declaration and destroyed in reverse, so the store
// outlives the services and the session facts. Presenters are locals of the test bodies and are
// gone before any of these.
class ShopPresentersTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends the set-up and GoogleTest then skips the test body, so no test
    // runs without a store or a listening server. The server listens before its base URL is handed
    // to the session facts.
    void SetUp() override {
        ASSERT_TRUE(agent.store);
        ASSERT_TRUE(services.listen());
        facts.setAllServers(services.baseUrl());
        facts.set([](SessionFacts& f) {
            f.pin = kAgent;
            f.aid = u"aid-1"_s;
        });
        // Level 1 leaves the agent filter open; the test of the locked filter raises the level to
        // 27 later.
        services.setAccountLevel(kAgent, 1);
    }

    // The requests of one shop ptype the services received.
    QList<QUrlQuery> shopRequests(const QString& ptype) const {
        // Keeps the order in which the services list the requests; callers take last() as the
        // newest one.
        QList<QUrlQuery> out;
        for (const auto& r : services.received(kShopPath)) {
            if (r.query.queryItemValue(u"ptype"_s) == ptype) {
                out.append(r.query);
            }
        }
        return out;
    }

    // Counts requests on the gateway path by ptype, which shows whether a presenter asked again or
    // used what it already had.
    qsizetype gatewayRequests(const QString& ptype) const {
        qsizetype n = 0;
        for (const auto& r : services.received(u"/request.do"_s)) {
            n += r.query.queryItemValue(u"ptype"_s) == ptype ? 1 : 0;
        }
        return n;
    }

    // Writes a customer row and returns the record. The pin gets the application id in front, so
    // buyer_li is stored as im.customerbuyer_li, while rawPin keeps the bare name that requests
    // carry.
    UserDB storedCustomer(const QString& pin, qint64 presence) {
        UserDB user;
        user.pin = u"im.customer"_s + pin;
        user.rawPin = pin;
        user.appID = u"im.customer"_s;
        user.presence = presence;
        // The record is captured by reference, so what the save fills in, such as the id, reaches
        // the caller. An ASSERT cannot be used in a function that returns a value, hence the
        // EXPECT here and the id check in the caller.
        EXPECT_TRUE(agent.store->write([&user](store::WriteContext& w) { w.save(user); }));
        return user;
    }

    // Takes the day from the same rules as the presenters, so the tests do not depend on a second
    // notion of which day it is.
    static QDate today() { return ShopDateRules::today(); }

    testsupport::AgentStore agent{kAgent};
    HttpServices services;
    // The facts of the agent's session, which its presenters hand their requests.
    testsupport::RequestFacts facts{CurrentSession::current()->facts()};
};

TEST_F(ShopPresentersTest, AnOrdersDetailGoodsAndTraceAreFetchedOnceAndTheCustomersPresenceFollowed) {
    UserDB buyer = storedCustomer(u"buyer_li"_s, 1);
    // Presence is followed on the stored row, so a customer without an id would make the later
    // part of the test meaningless.
    ASSERT_NE(buyer.id, 0);
    OrderDetail detail(CurrentSession::current());
    detail.setOrderId(u"20260105001"_s);
    // Order and customer are set before load, since the request carries the customer's pin and the
    // presence is already expected right after the call.
    detail.setUser(buyer);
    Told told(detail);
    QSignalSpy presence(&detail, &OrderDetail::presenceChanged);
    detail.load();
    // Checked without waiting: the presence comes from the stored customer and not from the reply.
    EXPECT_TRUE(detail.customerOnline());
    // Replies arrive through the event loop, so results are waited for before they are read.
    // ASSERT stops the test here, as the checks below would only repeat the same failure.
    ASSERT_TRUE(testsupport::waitUntil([&] { return detail.answered(); }));
    const OrderSummary order = detail.summary();
    EXPECT_EQ(order.orderId, u"20260105001"_s);
    EXPECT_EQ(order.orderPrice, u"178.00"_s);
    EXPECT_EQ(order.phone, u"139****0001"_s);
    EXPECT_EQ(order.note, u"请尽快发货"_s);
    EXPECT_FALSE(order.time.isEmpty());
    EXPECT_TRUE(detail.isDetail());
    ASSERT_EQ(detail.tableData().size(), 1);
    EXPECT_TRUE(std::holds_alternative<OrderGoodsRow>(detail.tableData().first()));
    // The text joins the customer's pin, the masked phone and the address with two spaces between
    // them.
    EXPECT_EQ(detail.customerDataText(), u"buyer_li  139****0001  北京市朝阳区示例路1号"_s);
    // The demo order has no status code: no note.
    EXPECT_FALSE(detail.mayWriteNote());

    // The trace came with the detail: the tab shows it, and switching asks nothing more.
    ASSERT_TRUE(testsupport::waitUntil([&] { return detail.hasTrace(); }));
    // The table is one list whose rows change type with the tab: one goods row before this call,
    // three trace steps after it.
    detail.showTrace();
    EXPECT_FALSE(detail.isDetail());
    ASSERT_EQ(detail.tableData().size(), 3);
    EXPECT_FALSE(std::get<OrderTraceStep>(detail.tableData().first()).content.isEmpty());
    detail.showGoods();
    detail.showTrace();
    // One request covers the load and both calls of showTrace. A second one would mean that
    // switching tabs fetches a trace the presenter already holds.
    EXPECT_EQ(gatewayRequests(u"order.getOrderTrack"_s), 1);
    EXPECT_EQ(told.busy.count(), told.ended.count());
    EXPECT_TRUE(told.toasts.isEmpty());
    // The request named the customer.
    EXPECT_EQ(services.received(u"/request.do"_s).first().query.queryItemValue(u"pin"_s), u"buyer_li"_s);

    // The customer goes offline in the store: the chat button follows.
    ASSERT_TRUE(agent.store->write(
        [&](store::WriteContext& w) { w.set(buyer, &UserDB::presence, std::optional<qint64>(0)); }));
    // The write has only reached the store at this point; the presenter hears of the change later,
    // through the event loop.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !detail.customerOnline(); }));
    // The last emission must carry the new state, since a screen that listens to the signal would
    // otherwise keep its old one.
    EXPECT_FALSE(presence.last().first().toBool());
}

// Two fetches of the same trace are in flight here: the one begun by load, which is held back, and
// the one begun by the tab, which fails. The failure must neither empty the table nor stop the
// first fetch from being used later.
TEST_F(ShopPresentersTest, ATraceThatFailsOnItsTabSwitchesTheTabAndKeepsTheGoods) {
    OrderDetail detail(CurrentSession::current());
    detail.setOrderId(u"20260105001"_s);
    Told told(detail);
    // The load's trace is held; the tab's own fetch then fails.
    services.holdReplies(u"/request.do"_s, u"order.getOrderTrack"_s, 1);
    detail.load();
    // Both conditions are needed before the fault is set. Without the first the detail itself
    // could be refused; without the second the load's trace request could meet the fault instead
    // of being held.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return detail.answered() && services.heldReplies().count() == 1; }));
    services.setFault(HttpServices::Fault::HttpError, 500);
    detail.showTrace();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !told.toasts.isEmpty(); }));
    EXPECT_EQ(told.toastTexts(), QStringList{u"获取数据失败"_s});
    // The tab has changed although its fetch failed, while the table still holds the goods row.
    // The tab and the kind of row can therefore differ for a while, and code reading the rows must
    // look at their type.
    EXPECT_FALSE(detail.isDetail());
    ASSERT_EQ(detail.tableData().size(), 1);
    EXPECT_TRUE(std::holds_alternative<OrderGoodsRow>(detail.tableData().first()));
    // One pair belongs to the load and one to the tab's fetch. Both have ended while the load's
    // trace is still held, so that background fetch does not keep the busy indicator running.
    EXPECT_EQ(told.busy.count(), 2);
    EXPECT_EQ(told.ended.count(), 2);

    // The load's trace comes after all: the tab then shows it without asking again.
    services.clearFault();
    // Taken after the failed fetch, so the comparison at the end covers only what the last
    // showTrace does.
    const qsizetype asked = gatewayRequests(u"order.getOrderTrack"_s);
    services.heldReplies().releaseAll();
    ASSERT_TRUE(testsupport::waitUntil([&] { return detail.hasTrace(); }));
    // The late trace is kept but leaves the tab and its table alone; the rows change at the next
    // showTrace.
    EXPECT_FALSE(detail.isDetail());
    EXPECT_EQ(detail.tableData().size(), 1); // the late trace is not shown by itself
    detail.showTrace();
    EXPECT_EQ(detail.tableData().size(), 3);
    EXPECT_EQ(gatewayRequests(u"order.getOrderTrack"_s), asked);
    // Without a customer: no presence, nothing to send.
    EXPECT_FALSE(detail.customerOnline());
    // Sending reports false when no customer was set, so a caller can tell that nothing went out.
    EXPECT_FALSE(detail.sendCustomerData());
}

// The list is checked as plain values, the form in which the screen receives it, with one order of
// a single item and one of two.
TEST_F(ShopPresentersTest, OneCustomersOrdersAsRowValues) {
    UserOrderList list(CurrentSession::current());
    Told told(list);
    list.load(u"buyer_li"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return list.answered(); }));
    ASSERT_EQ(list.rows().size(), 2);
    const UserOrderRow& first = list.rows().first();
    EXPECT_EQ(first.orderId, u"20260105001"_s);
    EXPECT_EQ(first.orderPrice, u"178.00"_s);
    EXPECT_EQ(first.paytype, u"在线支付"_s);
    EXPECT_EQ(first.goodsCount, 1);
    EXPECT_FALSE(first.time.isEmpty());
    EXPECT_EQ(list.rows()[1].goodsCount, 2);
    // One load gives exactly one busy and one end, without a toast when it succeeds.
    EXPECT_EQ(told.busy.count(), 1);
    EXPECT_EQ(told.ended.count(), 1);
    EXPECT_TRUE(told.toasts.isEmpty());
}

TEST_F(ShopPresentersTest, RecommendedGoodsAreSearchedAddedStoredAndALateSearchIsDropped) {
    RecommendationGoodsList goods(CurrentSession::current());
    Told told(goods);
    // Reads the store directly, so the rows can be checked at once. With nothing stored the list
    // is empty but still shows its header, unlike a search result.
    goods.loadStored();
    EXPECT_TRUE(goods.rows().isEmpty());
    EXPECT_TRUE(goods.showsHeader());

    // The first search's reply comes after the second search's: it is dropped.
    services.holdReplies(u"/httpApi/searchProduct"_s, QString(), 1);
    // Only one reply is held, so the second search is answered straight away and overtakes this
    // one.
    goods.search(u"保温杯"_s);
    // Waiting until the first search is really held makes sure that the single hold is not spent
    // on the second search.
    ASSERT_TRUE(testsupport::waitUntil([&] { return services.heldReplies().count() == 1; }));
    goods.search(u"四件套"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return goods.rows().size() == 1; }));
    services.heldReplies().releaseAll();
    // The second end comes from the dropped search: its rows are ignored, yet its busy indicator
    // must still be closed, or the screen would stay busy after a quick change of the search word.
    ASSERT_TRUE(testsupport::waitUntil([&] { return told.ended.count() == 2; }));
    ASSERT_EQ(goods.rows().size(), 1);
    // A copy, because loadStored replaces the rows further down and the found goods are still
    // needed for the comparison.
    const RecommendationGoods found = goods.rows().first();
    EXPECT_EQ(found.name, u"纯棉四件套 1.8m"_s);
    EXPECT_FALSE(found.stored);
    EXPECT_TRUE(goods.isSearchMode());
    EXPECT_FALSE(goods.showsHeader());

    goods.addRecommendation(found);
    ASSERT_TRUE(testsupport::waitUntil([&] { return told.toastTexts().contains(u"添加推荐商品成功"_s); }));
    // The toast and the stored row are waited for separately, as the toast alone does not prove
    // that the row can already be read from the store.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return agent.store->main().findFirst(&RecommendationGoodsDB::sku, found.sku).has_value(); }));
    goods.loadStored();
    ASSERT_EQ(goods.rows().size(), 1);
    // The same goods now come from the store and are marked as stored, with the URL from the
    // search kept unchanged.
    EXPECT_TRUE(goods.rows().first().stored);
    EXPECT_EQ(goods.rows().first().url, found.url);
    EXPECT_EQ(told.busy.count(), told.ended.count());
}

// The services answer with 1520 visits for each day of a range, so the first card shows which
// range was really asked for.
TEST_F(ShopPresentersTest, OverviewCardsForADayAWeekAndAMonthAndOnlyTheLastRangeAsked) {
    OperateOverview overview(CurrentSession::current());
    QSignalSpy cards(&overview, &OperateOverview::cardsChanged);
    overview.showDay(today());
    // The state changes within the call itself, before any reply, so the screen can tell loading
    // from figures of zero.
    EXPECT_EQ(overview.state(), FiguresLoad::State::Loading);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overview.cards()[0].upv == 1520; }));
    EXPECT_EQ(overview.state(), FiguresLoad::State::Shown);
    ASSERT_EQ(overview.cards().size(), 4);
    EXPECT_EQ(overview.cards()[2].cellType, 3);

    // The day's reply comes after the week was asked for: the week's cards stay.
    services.holdReplies(kShopPath, u"shop_vcn_get"_s, 1);
    overview.showPreviousDay();
    // The day's request must be the held one before the week is asked for; otherwise the hold
    // could catch the week's reply.
    ASSERT_TRUE(testsupport::waitUntil([&] { return services.heldReplies().count() == 1; }));
    const QDate day = today().addDays(-1);
    // The shown day moves at once, while its figures are still on their way, and the week and
    // month below are counted from it.
    EXPECT_EQ(overview.shownDay(), day);
    const int before = cards.count();
    overview.showWeek();
    // Both ends count, hence the added one. For a Wednesday, Monday to Wednesday is a distance of
    // 2, so 3 days and 4560 visits are expected.
    const double weekDays = ShopDateRules::weekStart(day).daysTo(day) + 1;
    // Waits for exactly one change since the count was taken, which is the week's, as the day's
    // reply is still held.
    ASSERT_TRUE(testsupport::waitUntil([&] { return cards.count() == before + 1; }));
    EXPECT_EQ(overview.cards()[0].upv, 1520 * weekDays);
    EXPECT_EQ(overview.startDay(), ShopDateRules::weekStart(day));
    EXPECT_EQ(shopRequests(u"shop_vcn_get"_s).last().queryItemValue(u"beginTime"_s),
              ShopDateRules::weekStart(day).toString(Qt::ISODate));
    services.heldReplies().releaseAll();
    ASSERT_TRUE(testsupport::waitUntil([&] { return services.heldReplies().count() == 0; }));
    overview.showMonth();
    // If the late day had been taken in, it would itself be the second change, with 1520 visits
    // instead of the month's total.
    ASSERT_TRUE(testsupport::waitUntil([&] { return cards.count() == before + 2; }));
    // The month runs from the first to the shown day, so the day's number is the count of days:
    // the 14th gives 14 times 1520, or 21280.
    EXPECT_EQ(overview.cards()[0].upv, 1520.0 * day.day());
    // Choosing a week or a month changes the start of the range and leaves its last day where it
    // was.
    EXPECT_EQ(overview.shownDay(), day);
}

TEST_F(ShopPresentersTest, AgentFiguresPerScopeAndTheLockToTheAgentAtLevel27) {
    {
        CumServiceFigures figures(CurrentSession::current());
        figures.load();
        // Figures and filter rows are waited for together, since having one does not show that the
        // other has arrived.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return figures.card(0).consultNum == 42 && figures.filterRows().size() == 6; }));
        EXPECT_FALSE(figures.filterLocked());
        EXPECT_EQ(figures.filterRows().first(), u"所有客服"_s);
        EXPECT_EQ(figures.card(1).dateText, u"当月"_s);
        // The position is looked up by name because the order of the rows comes from the services.
        // The differing figures, 42 for all, 21 for the group and 14 for one agent, show which
        // scope was answered.
        figures.chooseFilter(static_cast<int>(figures.filterRows().indexOf(u"售后组"_s)), u"售后组"_s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return figures.card(0).consultNum == 21; }));
        EXPECT_EQ(shopRequests(u"shop_wlp_get"_s).last().queryItemValue(u"gid"_s), u"2"_s);
        EXPECT_EQ(figures.filterName(), u"售后组"_s);
        figures.chooseFilter(static_cast<int>(figures.filterRows().indexOf(u"demo_staff"_s)),
                             u"demo_staff"_s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return figures.card(0).consultNum == 14; }));
        // Group and agent exclude each other: choosing an agent clears the group id, so the next
        // request cannot carry both.
        EXPECT_EQ(figures.currentWaiter(), u"demo_staff"_s);
        EXPECT_TRUE(figures.groupId().isEmpty());
    }
    // Set before the second presenter loads, since the lock follows from the level that the
    // services report to it.
    services.setAccountLevel(kAgent, 27);
    CumServiceFigures locked(CurrentSession::current());
    QSignalSpy filter(&locked, &CumServiceFigures::filterChanged);
    locked.load();
    ASSERT_TRUE(testsupport::waitUntil([&] { return locked.filterLocked(); }));
    // A locked filter offers no groups or agents to choose, and its name is no longer that of all
    // agents.
    EXPECT_EQ(locked.filterRows(), QStringList{u"所有客服"_s});
    EXPECT_NE(locked.filterName(), u"所有客服"_s);
}

// Each presenter's first request failing, and answered with something it cannot read: the agent
// is told what the screen says, the busy indicator always ends, and what was shown stays.
TEST_F(ShopPresentersTest, AFailedRequestOrABadReplyIsToldAndChangesNothing) {
    // The text quotes the word searched for, so it has to change together with the one in the
    // search helper below.
    const QString noResult = u"抱歉，没有找到“杯”的搜索结果"_s;
    // A row combines what goes wrong with the presenter that meets it. Either a fault is set, or a
    // fixed reply is given for a path; an empty path means no fixed reply.
    struct Case {
        const char* name;
        // The fault, or a reply the services give every request of the path.
        HttpServices::Fault fault;
        QString path;
        QByteArray reply;
        // Makes the presenter (owned by the parent); starting it asks.
        std::function<Presenter*(QObject* parent)> make;
        std::function<void(Presenter*)> start;
        // Whether the presenter has taken the answer in.
        std::function<bool(Presenter*, const Told&)> settled;
        // The complete list in order; an empty one means that the presenter must stay silent.
        QStringList toasts;
        std::function<void(Presenter*)> check;
    };
    const auto orderDetail = [](QObject* parent) -> Presenter* {
        auto* p = new OrderDetail(CurrentSession::current(), parent);
        p->setOrderId(u"20260105001"_s);
        return p;
    };
    const auto loadOrder = [](Presenter* p) { static_cast<OrderDetail*>(p)->load(); };
    // A failed order detail does not count as answered and leaves the summary and table empty,
    // unlike the customer's order list below.
    const auto orderUnchanged = [](Presenter* p) {
        auto* d = static_cast<OrderDetail*>(p);
        EXPECT_FALSE(d->answered());
        EXPECT_TRUE(d->summary().orderId.isEmpty());
        EXPECT_TRUE(d->tableData().isEmpty());
        EXPECT_TRUE(d->isDetail());
    };
    const auto userOrders = [](QObject* parent) -> Presenter* {
        return new UserOrderList(CurrentSession::current(), parent);
    };
    const auto loadOrders = [](Presenter* p) { static_cast<UserOrderList*>(p)->load(u"buyer_li"_s); };
    // Here even a failure counts as answered, which lets the screen replace its loading state with
    // the empty row.
    const auto noOrders = [](Presenter* p) {
        auto* l = static_cast<UserOrderList*>(p);
        EXPECT_TRUE(l->answered()); // the empty row shows
        EXPECT_TRUE(l->rows().isEmpty());
    };
    const auto goods = [](QObject* parent) -> Presenter* {
        return new RecommendationGoodsList(CurrentSession::current(), parent);
    };
    // Loading the stored goods first puts the list into its header mode, so the refused search can
    // be seen to leave that mode as it was.
    const auto search = [](Presenter* p) {
        auto* g = static_cast<RecommendationGoodsList*>(p);
        g->loadStored();
        g->search(u"杯"_s);
    };
    const auto nothingFound = [](Presenter* p) {
        EXPECT_TRUE(static_cast<RecommendationGoodsList*>(p)->rows().isEmpty());
    };
    const auto overview = [](QObject* parent) -> Presenter* {
        return new OperateOverview(CurrentSession::current(), parent);
    };
    const auto showToday = [](Presenter* p) {
        static_cast<OperateOverview*>(p)->showDay(ShopDateRules::today());
    };
    // The cards exist even without figures, numbered 1 to 4, so the screen can lay them out. The
    // ASSERT leaves only this helper when the size is wrong, which is enough to guard the indexing
    // after it.
    const auto emptyCards = [](Presenter* p) {
        const auto& cards = static_cast<OperateOverview*>(p)->cards();
        ASSERT_EQ(cards.size(), 4);
        EXPECT_EQ(cards[0].upv, 0);
        // Not figures of zero: figures that could not be had.
        EXPECT_EQ(static_cast<OperateOverview*>(p)->state(), FiguresLoad::State::Failed);
        EXPECT_EQ(cards[3].cellType, 4);
    };
    const auto figures = [](QObject* parent) -> Presenter* {
        return new CumServiceFigures(CurrentSession::current(), parent);
    };
    const auto loadFigures = [](Presenter* p) { static_cast<CumServiceFigures*>(p)->load(); };
    // Both cards fall back to zero and the filter to its single entry for all agents. A failed
    // load must not look like a locked filter.
    const auto zeroFigures = [](Presenter* p) {
        auto* f = static_cast<CumServiceFigures*>(p);
        EXPECT_EQ(f->card(0).consultNum, 0);
        EXPECT_EQ(f->card(1).consultNum, 0);
        EXPECT_EQ(f->state(), FiguresLoad::State::Failed);
        EXPECT_EQ(f->card(0).dateText, u"当日"_s);
        EXPECT_EQ(f->filterRows(), QStringList{u"所有客服"_s});
        EXPECT_FALSE(f->filterLocked());
    };
    const auto toldOnce = [](Presenter*, const Told& t) { return !t.toasts.isEmpty(); };
    // For rows that expect no toast, the end of the busy indicator is the only sign that the reply
    // was handled.
    const auto busyEnded = [](Presenter*, const Told& t) { return t.ended.count() >= 1; };
    // This presenter reports its failures one by one, so waiting for the first toast would compare
    // an incomplete list.
    const auto toldThrice = [](Presenter*, const Told& t) { return t.toasts.count() >= 3; };
    using F = HttpServices::Fault;
    const Case cases[] = {
        {"order detail, refused",
         F::HttpError,
         {},
         {},
         orderDetail,
         loadOrder,
         toldOnce,
         {u"获取详细数据失败"_s},
         orderUnchanged},
        {"order detail, not JSON",
         F::NonJson,
         {},
         {},
         orderDetail,
         loadOrder,
         toldOnce,
         {u"获取详细数据失败"_s},
         orderUnchanged},
        {"order detail, no result",
         F::None,
         u"/request.do"_s,
         R"({"code":"1","result":"gone"})",
         orderDetail,
         loadOrder,
         busyEnded,
         {},
         orderUnchanged},
        {"customer orders, refused",
         F::HttpError,
         {},
         {},
         userOrders,
         loadOrders,
         toldOnce,
         {u"获取数据失败"_s},
         noOrders},
        {"customer orders, no list",
         F::None,
         u"/httpApi/customer/api"_s,
         R"({"code":"1","data":{"dataList":7}})",
         userOrders,
         loadOrders,
         busyEnded,
         {},
         noOrders},
        {"goods search, refused",
         F::HttpError,
         {},
         {},
         goods,
         search,
         toldOnce,
         {noResult},
         [&](Presenter* p) {
             nothingFound(p);
             EXPECT_TRUE(static_cast<RecommendationGoodsList*>(p)->showsHeader());
         }},
        {"goods search, no data",
         F::None,
         u"/httpApi/searchProduct"_s,
         R"({"code":"1","data":[1,2]})",
         goods,
         search,
         toldOnce,
         {noResult},
         nothingFound},
        {"overview, refused",
         F::HttpError,
         {},
         {},
         overview,
         showToday,
         toldOnce,
         {u"获取信息失败"_s},
         emptyCards},
        {"agent figures, refused",
         F::HttpError,
         {},
         {},
         figures,
         loadFigures,
         toldThrice,
         {u"获取信息失败"_s, u"获取信息失败"_s, u"获取信息失败"_s},
         zeroFigures},
        {"agent figures, no body",
         F::None,
         kShopPath,
         R"({"code":"1"})",
         figures,
         loadFigures,
         [](Presenter*, const Told& t) { return t.toasts.count() >= 2; },
         {u"没有数据"_s, u"没有数据"_s},
         zeroFigures},
    };
    for (const Case& c : cases) {
        // Names the row in each failure message, since the checks are shared by all rows.
        SCOPED_TRACE(c.name);
        // Replies and faults stay in force until replaced, so what the previous row set must go
        // first; setting the fault to None for a fixed reply clears the former one.
        services.clearReplies();
        services.setFault(c.fault);
        if (!c.path.isEmpty()) {
            services.setReply(c.path, c.reply);
        }
        // Owns the presenter for one round. Told is declared later and so destroyed first, which
        // detaches its spies while the presenter still exists.
        QObject owner;
        Presenter* presenter = c.make(&owner);
        Told told(*presenter);
        c.start(presenter);
        ASSERT_TRUE(testsupport::waitUntil([&] { return c.settled(presenter, told); }));
        // Lets work that is still queued finish, so a surplus toast or an unfinished busy shows up
        // in the comparisons instead of arriving after them.
        ASSERT_TRUE(testsupport::drainQueues());
        EXPECT_EQ(told.toastTexts(), c.toasts);
        EXPECT_EQ(told.busy.count(), told.ended.count());
        c.check(presenter);
    }
    services.clearFault();
    services.clearReplies();
}

} // namespace
