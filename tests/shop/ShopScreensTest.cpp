// The shop-management screens as the agent meets them, against the local
// platform: the demo shop holds 23 customers and 23 orders of today.
#include "ScreenFixture.h"

#include "DBModel/RecommendationGoodsDB.h"
#include "DBModel/UserDB.h"
#include "Facade/LogicManager.h"
#include "ShopReportsDemo.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "cell/CumServiceCell.h"
#include "cell/CumServiceDetailCell.h"
#include "cell/CustomManageCell.h"
#include "cell/OperateCell.h"
#include "cell/OrderListCell.h"
#include "cell/RecommendationGoodsTableViewCell.h"
#include "cell/UserOrderListCell.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "platform/store/Store.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerSheet.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "presenter/shop/CumServiceList.h"
#include "presenter/shop/CustomManageList.h"
#include "presenter/shop/OrderDayList.h"
#include "presenter/shop/ShopDateRules.h"
#include "view/ChatToOpen.h"
#include "view/EmptyListCell.h"
#include "view/PartnerScreen.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/intro/TeachController.h"
#include "viewController/shop/CumServiceController.h"
#include "viewController/shop/CumServiceVCDetail.h"
#include "viewController/shop/CustomManageController.h"
#include "viewController/shop/OperateController.h"
#include "viewController/shop/OrderDetailVC.h"
#include "viewController/shop/OrderListController.h"
#include "viewController/shop/RecommendationGoodsViewController.h"
#include "viewController/shop/UserOrderListController.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QUrlQuery>
#include <QWheelEvent>

#include <QPointer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testsupport::WholePlatform;

// Drives each shop screen through real clicks, typing, wheel and drag events and compares three
// things: what the screen shows, what its list object holds, and which requests reached the local
// platform. The fixture opens a screen on the current navigation stack, reads the requests back by
// ptype, and can hold replies so that a test decides in which order answers arrive. Successful
// replies are counted through the log, so a test can wait until the app has taken in a late answer
// before checking that it changed nothing. Waits must come before checks, since requests and
// answers run asynchronously. Account levels, canned replies and the log sink outlive a test, so
// TearDown puts them back.
const QString kShopPath = QStringLiteral("/mobile/api.action");

// The replies the app took as successful, as its requests log them at debug ("[debug] response:<status>
// <address>").
QMutex answeredMutex;
// Not cleared between tests, so a size taken from it means something only as a difference from one
// taken earlier in the same test. The sink and the counters both lock answeredMutex, so a line may
// be logged from a thread other than the test's.
QStringList answered;

// Tests must not leave a reply held, a canned reply, a changed account level or the shared input
// dialog behind; TearDown undoes these even when an ASSERT ended the test halfway.
class ShopScreensTest : public testsupport::ScreenFixture {
protected:
    // The base set-up comes first because everything after it works on the platform it provides.
    // The demo account starts at level 1, which leaves the statistics filter open.
    void SetUp() override {
        ScreenFixture::SetUp();
        platform().services.clearReplies();
        platform().services.setAccountLevel(WholePlatform::kDemoPin, 1);
        // A request's whole exchange, with its address, is logged only when debugging.
        levelBefore_ = LogLevel::threshold();
        // Without the debug level the response lines are not logged, answered stays empty, and the
        // waits in releaseHeld and in the footer test run out.
        LogLevel::setThreshold(LogLevel::Debug);
        Log::setSink([](const QString& line) {
            if (line.startsWith(QStringLiteral("[debug] response:"))) {
                QMutexLocker lock(&answeredMutex);
                answered.append(line);
            }
        });
    }

    // Goes from the screen outwards: the dialog, the platform's replies and levels, then the
    // toasts, and only then the log and the base fixture. The platform must still exist for the
    // calls in the middle, so the base tear-down is last.
    void TearDown() override {
        if (FullScreenInputView::sharedFullScreenInputView()->isShown()) {
            FullScreenInputView::sharedFullScreenInputView()->btnCancell();
        }
        // Holding stops before the release, so that a reply coming between the two calls is not
        // caught with nobody left to release it.
        platform().services.heldReplies().stopHolding();
        platform().services.heldReplies().releaseAll();
        platform().services.clearReplies();
        platform().services.setAccountLevel(WholePlatform::kDemoPin, 1);
        // One test lowers this account to level 3; the others that sign in with it count on 27.
        platform().services.setAccountLevel(WholePlatform::kOrdinaryPin, 27);
        advance(2500); // lets the toasts go
        // The sink goes before the threshold is put back, so no line of a later test reaches the
        // list unless its own SetUp installs the sink again.
        Log::setSink({});
        LogLevel::setThreshold(levelBefore_);
        ScreenFixture::TearDown();
    }

    LogLevel::Level levelBefore_ = LogLevel::Info;

    static HeldReplies& held() { return platform().services.heldReplies(); }

    // How many shop replies of this ptype the app has taken in.
    static qsizetype answeredCount(const QString& ptype) {
        // A substring match on the logged address, so a ptype that begins another one would count
        // both. Only replies logged as responses are in the list; a request still held is not,
        // although shopRequests already shows it.
        QMutexLocker lock(&answeredMutex);
        return answered.filter(QStringLiteral("ptype=") + ptype).size();
    }

    // Lets every held reply go (they are all of this ptype) and waits until the app has taken them in.
    static void releaseHeld(const QString& ptype) {
        // Both numbers are read before the release, because a reply may be taken in at once. With
        // 5 answered and 2 held the wait is for exactly 7, so no other request of this ptype may
        // be under way, or the count could pass 7 between two looks.
        const qsizetype before = answeredCount(ptype);
        const qsizetype count = held().count();
        held().releaseAll();
        EXPECT_TRUE(waitUntil([&] { return answeredCount(ptype) == before + count; }));
        drain();
    }

    // Opens the screen by its identifier on the current tab, as the work centre does.
    template <class T>
    T* open(const QString& identifier, const std::optional<UserDB>& partner = std::nullopt) {
        ViewController* made = Storyboard::instantiate(QStringLiteral("Main"), identifier);
        auto* screen = dynamic_cast<T*>(made);
        EXPECT_TRUE(screen) << identifier.toStdString();
        if (!screen) {
            // The screen has not been pushed yet, so no navigation controller owns it and it must
            // be freed here. Callers get null and end their test with ASSERT_TRUE.
            delete made;
            return nullptr;
        }
        if (partner) {
            // A partner may be given only for a screen type that is also a PartnerScreen. It is
            // set before the push, so the screen already knows its customer when it appears and
            // starts loading.
            dynamic_cast<PartnerScreen*>(screen)->setPartner(*partner);
        }
        // A push while the navigation moves is ignored: let it settle first.
        EXPECT_TRUE(advanceUntil([] { return !topScreen()->navigationController()->isTransitioning(); }));
        topScreen()->navigationController()->pushViewController(screen, false);
        // Being on top is not enough: the tests click straight after this, and a click needs a
        // visible screen.
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == screen && screen->isVisible(); }));
        return screen;
    }

    // The old screen may be destroyed by the pop, so the pointer is only compared afterwards and
    // never read through. The outcome of the wait is not checked here; a caller that depends on it
    // asserts topScreen() itself.
    static void pop() {
        ViewController* top = topScreen();
        top->navigationController()->popViewControllerAnimated(false);
        advanceUntil([&] { return topScreen() != top; });
    }

    // The shop-management requests of one ptype, oldest first.
    static QList<QUrlQuery> shopRequests(const QString& ptype) {
        // Holds what the platform received, whether the answer was a success, a refusal or is
        // still held. Callers use last() on the result, which needs at least one request, so they
        // first wait for something that only a request can bring about.
        QList<QUrlQuery> out;
        for (const auto& r : platform().services.received(QStringLiteral("/mobile/api.action"))) {
            if (r.query.queryItemValue(QStringLiteral("ptype")) == ptype) {
                out.append(r.query);
            }
        }
        return out;
    }

    // Scrolls the list to its end and pulls up once more, as a user asks for more.
    static void scrollToEnd(TableView* table) {
        // Moving the scroll bar sends no wheel event, so it only reaches the end; the wheel turn
        // that follows is what asks for more. An angle of -120 is one notch towards the user in
        // Qt. The event goes straight to the viewport, so nothing lying over the list would stop
        // it; the tests about a person's reach use Person instead.
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        const QPointF at(table->viewport()->width() / 2.0, table->viewport()->height() / 2.0);
        QWheelEvent pull(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &pull);
    }

    // Pulls the list down at its top, as a user asks for a refresh.
    static void pullDown(TableView* table) {
        // The list has to stand at its top first, otherwise the notch (+120, away from the user)
        // would merely scroll it up.
        table->verticalScrollBar()->setValue(0);
        const QPointF at(table->viewport()->width() / 2.0, table->viewport()->height() / 2.0);
        QWheelEvent pull(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &pull);
    }

    // The chat screen, or the stand-in pushed while no chat screen is registered.
    static bool chatOnTop() {
        return dynamic_cast<ChatToOpen*>(topScreen()) ||
               topScreen()->objectName() == QStringLiteral("chatController");
    }

    // Usually called for the row, which becomes a screen's partner. One test ignores the result
    // and relies on the customer being in the store afterwards, filed under kCustomerApp.
    static UserDB customerRow(const QString& pin) {
        return LogicManager::sharedLogicManager().createUserWithPin(pin, QString(), 0, kCustomerApp, nullptr);
    }

    // The day comes from the app's own rules, so expected dates and labels follow the same notion
    // of today as the screens.
    static QDate today() { return ShopDateRules::today(); }
};

// Follows one customer list through paging, the mark filter, a change of day and the date picker.
// Each part starts from the state the one before it left: the filter chosen on today's list, for
// instance, is still on when yesterday loads.
TEST_F(ShopScreensTest, CustomersOfADayPageFilterStepAndOpenAChat) {
    auto* screen = open<CustomManageController>(QStringLiteral("showCustomManage"));
    ASSERT_TRUE(screen);
    CustomManageList* list = screen->list();
    ASSERT_TRUE(waitUntil([&] { return list->allRows().size() == 10; }));
    EXPECT_EQ(screen->filterDateLabel->text(), ShopDateRules::dayText(today()));
    // Today is the last day that can be shown, so the control for the next one stays hidden until
    // the agent steps back.
    EXPECT_FALSE(screen->nextDayBtn->isVisible());
    EXPECT_EQ(shopRequests("shop_cm_get").last().queryItemValue("beginTime"), today().toString(Qt::ISODate));

    // Pulling up loads the next pages, until an empty one says so.
    scrollToEnd(screen->tableView);
    ASSERT_TRUE(waitUntil([&] { return list->allRows().size() == 20; }));
    scrollToEnd(screen->tableView);
    // pageIndex is the page to ask for next: 2 after the first answer, 3 after the second, 4 after
    // the third. The third page is short (23 customers leave 3), so the wait looks at the index
    // and not at a row count. A short page does not end the paging here, unlike in the order list.
    ASSERT_TRUE(waitUntil([&] { return list->pageIndex() == 4; }));
    const qsizetype all = list->allRows().size();
    EXPECT_GE(all, ShopReportsDemo::kCustomersToday);
    scrollToEnd(screen->tableView);
    ASSERT_TRUE(waitUntil([&] { return shownHudTexts().contains(QStringLiteral("没有数据")); }));
    // The empty page 4 adds no rows and takes none away.
    EXPECT_EQ(list->allRows().size(), all);
    EXPECT_EQ(shopRequests("shop_cm_get").last().queryItemValue("page"), QStringLiteral("4"));

    // The mark filter works on what is loaded and asks nothing.
    const qsizetype asked = shopRequests("shop_cm_get").size();
    click(screen->filterView);
    ASSERT_TRUE(screen->markPicker());
    screen->markPicker()->list()->setCurrentRow(2);
    click(screen->markPicker()->doneButton());
    EXPECT_EQ(screen->filterLable->text(), QStringLiteral("加星"));
    EXPECT_EQ(list->shownRows().size(), 8); // the customers 1, 4, ..., 22
    EXPECT_EQ(shopRequests("shop_cm_get").size(), asked);
    // The list was left at its end by the paging; the first row has to be back on screen before
    // its cell is looked up.
    screen->tableView->verticalScrollBar()->setValue(0);
    drain();
    auto* first = dynamic_cast<CustomManageCell*>(screen->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameLable->text(), QStringLiteral("shopbuyer_01"));
    EXPECT_TRUE(first->flagImageView->isVisible());
    EXPECT_FALSE(screenshot(QStringLiteral("shop-customers.png")).isEmpty());

    // A step back shows yesterday (12 customers, 4 of them starred) and the next-day control.
    click(screen->preDayBtn);
    // Waits for the first page only. All four starred customers of yesterday are among these ten
    // rows, which is why the filtered count below needs no further page.
    ASSERT_TRUE(
        waitUntil([&] { return list->allRows().size() == 10 && list->day() == today().addDays(-1); }));
    EXPECT_EQ(screen->filterDateLabel->text(), ShopDateRules::dayText(today().addDays(-1)));
    EXPECT_TRUE(screen->nextDayBtn->isVisible());
    EXPECT_EQ(list->shownRows().size(), 4);

    // The picker offers 30 days before the day shown and nothing after today.
    click(screen->dataBtn);
    ASSERT_TRUE(screen->datePicker());
    // The day shown is yesterday, so 30 days before it is today minus 31. The upper limit stays at
    // today and does not follow the day shown.
    EXPECT_EQ(screen->datePicker()->dateEdit()->minimumDate(), today().addDays(-31));
    EXPECT_EQ(screen->datePicker()->dateEdit()->maximumDate(), today());
    EXPECT_EQ(screen->datePicker()->dateEdit()->date(), today().addDays(-1));
    screen->datePicker()->dateEdit()->setDate(today());
    click(screen->datePicker()->doneButton());
    // Yesterday's list also held ten rows, so the size alone would be true before the answer; the
    // day has to be part of the condition.
    ASSERT_TRUE(waitUntil([&] { return list->day() == today() && list->allRows().size() == 10; }));
    EXPECT_FALSE(screen->nextDayBtn->isVisible());

    // A tap on a customer opens the chat with the customer's row, saved.
    drain();
    auto* row = dynamic_cast<CustomManageCell*>(screen->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    // The name is copied out now because the cell need not outlive the click that puts the chat on
    // top.
    const QString customer = row->nameLable->text();
    click(row);
    ASSERT_TRUE(advanceUntil([] { return chatOnTop(); }));
    EXPECT_TRUE(agentStore()->main().findFirst(&UserDB::rawPin, customer));
}

// A pull down on the customers follows the pointer: the rows go down with it under the refresh header,
// which stays while the pointer holds them, also once the quick answer has come, and the rows go back
// up when it lets go. The pull asks for the first page again, once.
TEST_F(ShopScreensTest, PulledDownTheCustomersFollowThePointerAndRefresh) {
    auto* screen = open<CustomManageController>(QStringLiteral("showCustomManage"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->allRows().size() == 10; }));
    drain();
    TableView* table = screen->tableView;
    auto* first = dynamic_cast<CustomManageCell*>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    const QString name = first->nameLable->text();
    Person person(window());
    // Looks the row up by its text each time instead of keeping the cell, since the refresh in the
    // middle may rebuild the cells. It gives -1 when the name is not shown, which fails the
    // comparisons with the resting place.
    const auto rowTop = [&] {
        QWidget* shown = person.see(name, table);
        return shown ? shown->mapTo(window(), QPoint(0, 0)).y() : -1;
    };
    const int restingTop = rowTop();
    const qsizetype asked = shopRequests(QStringLiteral("shop_cm_get")).size();

    const QPoint at(first->width() / 2, first->height() / 2);
    // The drag is measured in window coordinates. The row moves along with the pointer, so a
    // position relative to the row would shift under the gesture.
    const QPoint start = first->mapTo(window(), at);
    ASSERT_TRUE(Person::pressOn(first, at));
    // Twelve moves of 10 pixels, as a dragging hand gives them. At 40 pixels the rows must be
    // exactly 40 lower than at rest.
    for (int dy = 10; dy <= 120; dy += 10) {
        Person::moveOver(window(), start + QPoint(0, dy));
        if (dy == 40) {
            EXPECT_EQ(rowTop(), restingTop + 40) << "the rows follow the pointer";
        }
    }
    // Past the threshold the first page is asked for again; its answer comes while the pointer holds on.
    ASSERT_TRUE(waitUntil([&] { return shopRequests(QStringLiteral("shop_cm_get")).size() == asked + 1; }));
    // Only meaningful after the wait for the request: before the pull has asked, the table is not
    // refreshing either and this would pass at once.
    ASSERT_TRUE(waitUntil([&] { return !table->isRefreshing(); }));
    drain();
    // A lower bound and not an exact place: after 120 pixels of pulling, the rows must still stand
    // well below their rest although the answer has already come.
    EXPECT_GT(rowTop(), restingTop + 60);
    QWidget* header = person.see(QStringLiteral("正在刷新..."), table);
    EXPECT_TRUE(header && person.unreachable({header}).isEmpty());
    EXPECT_FALSE(screenshot(QStringLiteral("shop-customers-pulled.png")).isEmpty());
    // Moves on before letting go, so the check of the request count below also covers a pull that
    // continues after its refresh has ended: it must not ask a second time.
    Person::moveOver(window(), start + QPoint(0, 150));
    Person::releaseOver(window(), start + QPoint(0, 150));
    drain();
    EXPECT_EQ(rowTop(), restingTop);
    EXPECT_FALSE(person.see(QStringLiteral("正在刷新..."), table));
    EXPECT_EQ(shopRequests(QStringLiteral("shop_cm_get")).size(), asked + 1);
    EXPECT_FALSE(chatOnTop()) << "the pull opened a customer";
}

// The address of a chat needs both a pin and an application. The test covers the places the
// application can come from, in the reply or in the store, and the case where neither has it.
TEST_F(ShopScreensTest, ACustomerOpenedFromTheShopIsWrittenToAsACustomerOrNotAtAll) {
    const QString day = today().toString(Qt::ISODate) + QStringLiteral(" 10:00:00");
    // With an empty app the key is left out altogether, so the app sees a row that does not
    // mention an application instead of one with an empty value.
    const auto row = [&](const QString& customer, const QString& app) {
        QJsonObject r{
            {"customer", customer}, {"lastConsultTime", day}, {"waiter", "demo_agent"}, {"mark", 0}};
        if (!app.isEmpty()) {
            r.insert("app", app);
        }
        return r;
    };
    // The reply names the first customer's application, the store knows the second's, nobody the third's.
    platform().services.setReply(
        kShopPath, QJsonDocument(QJsonObject{{"code", "1"},
                                             {"body", QJsonArray{row("replyapp_buyer", "waimai"),
                                                                 row("stored_buyer", QString()),
                                                                 row("unknown_buyer", QString())}}})
                       .toJson(QJsonDocument::Compact));
    // Puts the second customer in the store before the screen opens; its row in the reply carries
    // no application.
    customerRow(QStringLiteral("stored_buyer"));
    auto* screen = open<CustomManageController>(QStringLiteral("showCustomManage"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->allRows().size() == 3; }));
    drain();

    const struct {
        int row;
        const char* pin;
        QString app;
    } opened[] = {{0, "replyapp_buyer", QStringLiteral("waimai")}, {1, "stored_buyer", kCustomerApp}};
    for (const auto& c : opened) {
        SCOPED_TRACE(c.pin);
        click(screen->tableView->cellForRowAtIndexPath({0, c.row}));
        ASSERT_TRUE(advanceUntil([] { return dynamic_cast<ChatViewController*>(topScreen()) != nullptr; }));
        auto* chat = dynamic_cast<ChatViewController*>(topScreen());
        EXPECT_TRUE(advanceUntil([&] { return !chat->navigationController()->isTransitioning(); }));
        const qsizetype sent = platform().messageServer.received(QStringLiteral("chat_message")).size();
        // A first chat teaches its gestures over the screen, a lesson at a time; a tap puts each away.
        for (int lesson = 0; lesson < 5 && find<TeachController>(); ++lesson) {
            // A lesson may be deleted once it has been tapped. QPointer then turns null, so the
            // wait can tell a deleted lesson from one that is merely hidden without touching freed
            // memory.
            const QPointer<TeachController> teach = find<TeachController>();
            click(teach->tapButton());
            EXPECT_TRUE(advanceUntil([&] { return !teach || !teach->isVisible(); }));
        }
        typeText(chat->textInput(), QStringLiteral("您好,请问有什么可以帮您"));
        Person::keyInto(chat->textInput(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] {
            return platform().messageServer.received(QStringLiteral("chat_message")).size() == sent + 1;
        }));
        // A customer chat line: to the customer under his application, not a colleague's.
        const QJsonObject to =
            platform().messageServer.received(QStringLiteral("chat_message")).last().value("to").toObject();
        EXPECT_EQ(to.value("pin").toString(), QString::fromLatin1(c.pin));
        EXPECT_EQ(to.value("app").toString(), c.app);
        pop();
        // The next round clicks a row of the same list, so the list must be back on top first.
        ASSERT_TRUE(advanceUntil([&] { return topScreen() == screen; }));
    }

    // Nobody knows the third customer's application: the agent is told and no chat opens.
    click(screen->tableView->cellForRowAtIndexPath({0, 2}));
    EXPECT_TRUE(
        waitUntil([] { return shownHudTexts().contains(QStringLiteral("无法识别该客户,不能发起会话")); }));
    // Half a second in which a chat opened by mistake would come up; without it the check of the
    // top screen could pass too early.
    advance(500);
    EXPECT_EQ(topScreen(), screen);
    EXPECT_FALSE(agentStore()->main().findFirst(&UserDB::rawPin, QStringLiteral("unknown_buyer")));
    EXPECT_FALSE(screenshot(QStringLiteral("shop-customer-unknown.png")).isEmpty());
}

// The edits live in the list and not in the rows shown, so a change made under one group filter
// survives switching to another. They are sent when the screen leaves, and dropped only after the
// server has accepted them.
TEST_F(ShopScreensTest, AgentEditsUnderTwoFiltersAreSavedTogetherAndARefusedSaveGoesAgain) {
    auto* screen = open<CumServiceController>(QStringLiteral("customerService"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->shownAgents().size() == 3; }));
    // An ASSERT inside a lambda leaves only the lambda, not the test; the checks on the cells
    // afterwards catch a picker that did not open.
    const auto pick = [&](int row) {
        click(screen->filterView);
        ASSERT_TRUE(screen->typePicker());
        EXPECT_EQ(screen->typePicker()->list()->currentRow(), 0); // always opens on its first row
        screen->typePicker()->list()->setCurrentRow(row);
        click(screen->typePicker()->doneButton());
        drain();
    };
    const auto cell = [&](int row) {
        return dynamic_cast<CumServiceCell*>(screen->tableView->cellForRowAtIndexPath({0, row}));
    };
    pick(1); // 售前组: demo_agent 20, demo_staff 15
    ASSERT_TRUE(cell(0));
    click(cell(0)->addBtn);
    drain();
    EXPECT_EQ(cell(0)->numLable->text(), QStringLiteral("21"));
    // The share is taken over the agents shown and follows the edit: 21 of 21 + 15 = 36 is 58.33%.
    EXPECT_EQ(cell(0)->percentLable->text(), QStringLiteral("58.33%"));
    pick(2); // 售后组: demo_leader 30
    ASSERT_TRUE(cell(0));
    click(cell(0)->delBtn);
    drain();
    EXPECT_EQ(cell(0)->numLable->text(), QStringLiteral("29"));
    // The leader is the only agent in this group, so after the step down from 30 his share is
    // still 29 of 29.
    EXPECT_EQ(cell(0)->percentLable->text(), QStringLiteral("100.00%"));
    EXPECT_FALSE(screenshot(QStringLiteral("shop-agents.png")).isEmpty());

    // Leaving (another screen on top) sends both changes; the server refuses them.
    platform().services.setReply(QStringLiteral("/mobile/api.action"), R"({"code":"5","msg":"无权操作"})");
    // An empty screen on top makes the agent screen disappear without destroying it, so the edits
    // can be looked at after the refusal.
    auto* cover = new ViewController();
    topScreen()->navigationController()->pushViewController(cover, false);
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == cover; }));
    ASSERT_TRUE(waitUntil([&] { return shownHudTexts().contains(QStringLiteral("获取信息失败")); }));
    EXPECT_TRUE(screen->list()->hasChanges());
    // Takes the canned refusal away, so the next save is answered by the demo shop.
    platform().services.clearReplies();
    pop();
    ASSERT_EQ(topScreen(), screen);

    // The next time the screen goes, the same changes go again and are kept.
    const qsizetype before = shopRequests("shop_wm_set").size();
    // Gives the refusal's toast time to go before the second save brings its own.
    advance(2500);
    pop();
    ASSERT_TRUE(waitUntil([&] { return shopRequests("shop_wm_set").size() == before + 1; }));
    // Both edits travel in one request and the untouched demo_staff is not in it. FullyDecoded is
    // needed because the default decoding may leave some percent-encoded characters in the JSON as
    // they are.
    EXPECT_EQ(shopRequests("shop_wm_set").last().queryItemValue("data", QUrl::FullyDecoded),
              QStringLiteral(R"([{"max":"21","wid":"501"},{"max":"29","wid":"503"}])"));
    ASSERT_TRUE(waitUntil([&] { return shownHudTexts().contains(QStringLiteral("保存成功")); }));
}

TEST_F(ShopScreensTest, StatisticsCardsForShopGroupAndAgentAndTheLockAtLevel27) {
    auto* screen = open<CumServiceVCDetail>(QStringLiteral("showCumSerManage"));
    ASSERT_TRUE(screen);
    // The month runs from its first day to today, and each day counts 42 consultations, so on the
    // 10th the month card shows 420. On the first of a month both cards show 42.
    const double monthDays = today().day();
    ASSERT_TRUE(waitUntil([&] {
        return screen->card(0).consultNum == 42 && screen->card(1).consultNum == 42 * monthDays &&
               screen->filterRows().size() == 6;
    }));
    EXPECT_FALSE(screen->filterLocked());
    auto* dayCard = dynamic_cast<CumServiceDetailCell*>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(dayCard);
    EXPECT_EQ(dayCard->cellTitleLabel->text(), QStringLiteral("当日"));
    EXPECT_EQ(dayCard->topLeftViewVaule->text(), QStringLiteral("42"));
    EXPECT_EQ(dayCard->bottomLeftViewVaule->text(), QStringLiteral("97.00%"));
    // Each load sends one request for the day and one for the month. The last one received is the
    // month's, hence the begin date at the start of the month.
    const QUrlQuery month = shopRequests("shop_wlp_get").last();
    EXPECT_EQ(month.queryItemValue("beginTime"), ShopDateRules::monthStart(today()).toString(Qt::ISODate));
    EXPECT_EQ(month.queryItemValue("endTime"), today().toString(Qt::ISODate));
    EXPECT_FALSE(screenshot(QStringLiteral("shop-statistics.png")).isEmpty());

    // A group sends "gid" alone, an agent "waiter" alone.
    const QStringList rows = screen->filterRows();
    EXPECT_EQ(rows.first(), QStringLiteral("所有客服"));
    // Rows are found by name, since groups and agents share one list. The name must be in rows:
    // indexOf gives -1 for a missing one, and no row would then be chosen.
    const auto choose = [&](const QString& name) {
        click(screen->rightFilterBtn);
        ASSERT_TRUE(screen->typePicker());
        screen->typePicker()->list()->setCurrentRow(static_cast<int>(rows.indexOf(name)));
        click(screen->typePicker()->doneButton());
    };
    choose(QStringLiteral("售后组"));
    // The demo figures differ for the whole shop (42), this group (21) and demo_staff (14), so the
    // number itself tells whose answer has arrived.
    ASSERT_TRUE(waitUntil([&] { return screen->card(0).consultNum == 21; }));
    EXPECT_EQ(shopRequests("shop_wlp_get").last().queryItemValue("gid"), QStringLiteral("2"));
    EXPECT_FALSE(shopRequests("shop_wlp_get").last().hasQueryItem("waiter"));
    choose(QStringLiteral("demo_staff"));
    ASSERT_TRUE(waitUntil([&] { return screen->card(0).consultNum == 14; }));
    EXPECT_EQ(shopRequests("shop_wlp_get").last().queryItemValue("waiter"), QStringLiteral("demo_staff"));
    EXPECT_FALSE(shopRequests("shop_wlp_get").last().hasQueryItem("gid"));

    // The previous day moves both cards; the picker is held to 30 days back and today.
    click(screen->yesterdayBtn);
    // Read right after the click with no wait: the label follows the agent's choice, not the
    // server's answer.
    EXPECT_EQ(screen->leftFilterDateLabel->text(), ShopDateRules::dayText(today().addDays(-1)));
    click(screen->dateSelecterView);
    ASSERT_TRUE(screen->datePicker());
    EXPECT_EQ(screen->datePicker()->dateEdit()->minimumDate(), today().addDays(-31));
    EXPECT_EQ(screen->datePicker()->dateEdit()->maximumDate(), today());
    click(screen->datePicker()->cancelButton());
}

TEST_F(ShopScreensTest, OverviewCardsForTheDayTheWeekAndTheMonth) {
    auto* screen = open<OperateController>(QStringLiteral("showOperate"));
    ASSERT_TRUE(screen);
    // The size is tested first so that cards()[0] is not read before the cards exist.
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 4 && screen->cards()[0].upv == 1520; }));
    auto* traffic = dynamic_cast<OperateCell*>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(traffic);
    EXPECT_EQ(traffic->figureLabels[0]->text(), QStringLiteral("1520"));
    EXPECT_EQ(traffic->captionLabels[0]->text(), QStringLiteral("浏览量"));
    auto* conversion = dynamic_cast<OperateCell*>(screen->tableView()->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(conversion);
    EXPECT_EQ(conversion->figureLabels[0]->text(), QStringLiteral("22.09%"));
    EXPECT_FALSE(screenshot(QStringLiteral("shop-overview.png")).isEmpty());

    const QDate monday = ShopDateRules::weekStart(today());
    click(screen->weakBtn);
    // Both ends count: on a Wednesday daysTo gives 2, so the week has 3 days and the card shows
    // 4560.
    const double weekDays = monday.daysTo(today()) + 1;
    ASSERT_TRUE(waitUntil([&] { return screen->cards()[0].upv == 1520 * weekDays; }));
    EXPECT_EQ(shopRequests("shop_vcn_get").last().queryItemValue("beginTime"), monday.toString(Qt::ISODate));
    EXPECT_EQ(screen->filterLable->text(), ShopDateRules::dayText(today())); // the label keeps the day

    click(screen->monthBtn);
    ASSERT_TRUE(waitUntil([&] { return screen->cards()[0].upv == 1520.0 * today().day(); }));
    EXPECT_EQ(shopRequests("shop_vcn_get").last().queryItemValue("beginTime"),
              ShopDateRules::monthStart(today()).toString(Qt::ISODate));

    // Stepping back from the month leaves the month view: the figure is a single day's again,
    // 1520, and that day is yesterday.
    click(screen->preBtn);
    ASSERT_TRUE(waitUntil([&] { return screen->cards()[0].upv == 1520; }));
    EXPECT_EQ(screen->filterLable->text(), ShopDateRules::dayText(today().addDays(-1)));
    EXPECT_EQ(shopRequests("shop_vcn_get").last().queryItemValue("endTime"),
              today().addDays(-1).toString(Qt::ISODate));
}

// The paging rule differs from the customer list: a page with fewer than ten orders ends it, with
// no extra request for an empty page. With 23 orders the pages bring 10, 10 and 3.
TEST_F(ShopScreensTest, OrdersOfADayPagedUntilAShortPageSearchedAndTheirDetail) {
    auto* screen = open<OrderListController>(QStringLiteral("showOrderList"));
    ASSERT_TRUE(screen);
    OrderDayList* list = screen->list();
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 10; }));
    EXPECT_EQ(screen->btnCurrentDay->text(), today().toString(QStringLiteral("MM-dd")));
    EXPECT_FALSE(screen->segNext->isVisible());
    scrollToEnd(screen->tableView);
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 20; }));
    scrollToEnd(screen->tableView);
    ASSERT_TRUE(waitUntil([&] { return !list->hasMore(); }));
    EXPECT_GE(list->rows().size(), ShopReportsDemo::kOrdersToday);
    // Below 30 means the third page was short, which is what must have ended the paging.
    EXPECT_LT(list->rows().size(), 30);
    EXPECT_EQ(shopRequests("shop_om_get").last().queryItemValue("pageSize"), QStringLiteral("10"));
    drain();
    EXPECT_FALSE(screenshot(QStringLiteral("shop-orders.png")).isEmpty());

    // A day back brings "后一日"; the day has no orders and shows the empty row.
    click(screen->segPrevious);
    // hasMore was already false from today's last page, so it proves nothing by itself; answered()
    // together with the day shows that yesterday's empty page has come.
    ASSERT_TRUE(waitUntil(
        [&] { return list->answered() && list->day() == today().addDays(-1) && !list->hasMore(); }));
    EXPECT_TRUE(screen->segNext->isVisible());
    drain();
    // With no orders the table still has a row 0, which holds the message instead of an order.
    auto* empty = dynamic_cast<EmptyListCell*>(screen->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->tipLabel->text(), QStringLiteral("暂无相关订单"));

    // Search by number: blanks are refused, a number shows its order alone.
    typeText(screen->textOrder, QStringLiteral("  "));
    click(screen->btnSearch);
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("请输入订单号")); }));
    // The refused blanks are still in the field and typing adds to them, so it is emptied first.
    screen->textOrder->clear();
    typeText(screen->textOrder, QStringLiteral("20260105001"));
    click(screen->btnSearch);
    // The list shows yesterday, which has no orders, so the one row can only come from the search:
    // a search by number is not limited to the day shown.
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 1; }));
    EXPECT_EQ(list->rows()[0].sellerPrice, QStringLiteral("178.00"));
    drain();
    auto* found = dynamic_cast<OrderListCell*>(screen->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->labelOrderNum->text(), QStringLiteral("20260105001"));

    // Its detail: goods first, then the trace; no customer, so no send and no chat.
    click(found);
    ASSERT_TRUE(advanceUntil([] { return dynamic_cast<OrderDetailVC*>(topScreen()); }));
    auto* detail = dynamic_cast<OrderDetailVC*>(topScreen());
    // The phone number comes with the detail's answer and serves as the sign that it has loaded;
    // the checks after it depend on that.
    ASSERT_TRUE(waitUntil([&] { return detail->labelMobile->text() == QStringLiteral("139****0001"); }));
    EXPECT_TRUE(detail->isDetail());
    EXPECT_EQ(detail->tableData().size(), 1);
    EXPECT_FALSE(detail->btnSend->isVisible());
    EXPECT_FALSE(detail->btnPelmo->isVisible());
    EXPECT_EQ(detail->customerDataText(), QStringLiteral("buyer_li  139****0001  北京市朝阳区示例路1号"));
    EXPECT_FALSE(screenshot(QStringLiteral("shop-order-detail.png")).isEmpty());
    click(detail->btnTrace);
    // tableData switches with the button: one product in the detail view, three steps in the
    // trace. Both parts of the condition are needed, as the view may change before its rows have
    // loaded.
    ASSERT_TRUE(waitUntil([&] { return !detail->isDetail() && detail->tableData().size() == 3; }));
    EXPECT_FALSE(screenshot(QStringLiteral("shop-order-trace.png")).isEmpty());
    // This order has no status code: the note button does nothing.
    click(detail->btnNote);
    EXPECT_FALSE(FullScreenInputView::sharedFullScreenInputView()->isShown());
}

TEST_F(ShopScreensTest, TheNoteIsRefusedForACancelledOrderAndSavedForAnother) {
    // The demo shop's order numbers for today are a 9, the day as eight digits and a three-digit
    // running number, twelve digits in all. They are built here because they change with the day.
    const QString base = QStringLiteral("9%1").arg(today().toString(QStringLiteral("yyyyMMdd")));
    // Pushes the detail without a customer, and sets the order number first so the screen knows
    // what to load when it appears. The returned screen belongs to the navigation from then on.
    auto openDetail = [&](const QString& orderId) {
        auto* detail = new OrderDetailVC();
        detail->setOrderId(orderId);
        topScreen()->navigationController()->pushViewController(detail, false);
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == detail; }));
        EXPECT_TRUE(waitUntil([&] { return !detail->labelMobile->text().isEmpty(); }));
        return detail;
    };
    OrderDetailVC* cancelled = openDetail(base + QStringLiteral("003"));
    EXPECT_EQ(cancelled->labelStatus->text(), QStringLiteral("取消"));
    click(cancelled->btnNote);
    EXPECT_FALSE(FullScreenInputView::sharedFullScreenInputView()->isShown());
    pop();

    OrderDetailVC* detail = openDetail(base + QStringLiteral("001"));
    click(detail->btnNote);
    // One dialog object is shared by the whole app. If the test ends while it is shown, TearDown
    // cancels it so the next test does not start underneath it.
    FullScreenInputView& dialog = *FullScreenInputView::sharedFullScreenInputView();
    ASSERT_TRUE(dialog.isShown());
    click(findButton(QStringLiteral("确认")));
    EXPECT_TRUE(dialog.isShown()); // an empty note is refused
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("请输入备注")); }));
    dialog.inputText->setPlainText(QStringLiteral("周末送达"));
    click(findButton(QStringLiteral("确认")));
    // The label takes the new note only after the save, so this wait also ensures the request read
    // below has been sent.
    ASSERT_TRUE(waitUntil([&] { return detail->labeiComment->text() == QStringLiteral("周末送达"); }));
    EXPECT_EQ(shopRequests("shop_cod_set").last().queryItemValue("content", QUrl::FullyDecoded),
              QStringLiteral("周末送达"));
    EXPECT_EQ(shopRequests("shop_cod_set").last().queryItemValue("orderId"), base + QStringLiteral("001"));
}

TEST_F(ShopScreensTest, OneCustomersOrdersFromTheChatAndTheProfileAndSendingTheCustomersData) {
    const UserDB buyer = customerRow(QStringLiteral("buyer_li"));
    // The same screen is registered under two identifiers, one for each way in. The first round
    // goes back after its checks; the second stays and opens the order, on which the rest of the
    // test builds.
    for (const QString& identifier :
         {QStringLiteral("showUserOrderList"), QStringLiteral("UserOrderListVC")}) {
        auto* screen = open<UserOrderListController>(identifier, buyer);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitUntil([&] { return screen->answered(); }));
        ASSERT_EQ(screen->rows().size(), 2); // in the order the server sends them
        drain();
        auto* row = dynamic_cast<UserOrderListCell*>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->labelOrderNum->text(), QStringLiteral("20260105001"));
        EXPECT_EQ(row->tip->text(), QStringLiteral("共1件"));
        if (identifier == QStringLiteral("UserOrderListVC")) {
            EXPECT_FALSE(screenshot(QStringLiteral("shop-customer-orders.png")).isEmpty());
            click(row);
        } else {
            pop();
        }
    }
    ASSERT_TRUE(advanceUntil([] {
        return dynamic_cast<OrderDetailVC*>(topScreen()) &&
               !topScreen()->navigationController()->isTransitioning();
    }));
    auto* detail = dynamic_cast<OrderDetailVC*>(topScreen());
    ASSERT_TRUE(waitUntil([&] { return !detail->labelMobile->text().isEmpty(); }));
    // The same two buttons are hidden when the order is opened from the shop's own list. Here the
    // customer is passed on from the list to the detail, so there is someone to write to.
    EXPECT_TRUE(detail->btnSend->isVisible());
    EXPECT_TRUE(detail->btnPelmo->isVisible());
    // Counted before the click, because the message server keeps the messages sent earlier as
    // well.
    const qsizetype sent = platform().messageServer.received(QStringLiteral("chat_message")).size();
    click(detail->btnSend);
    ASSERT_TRUE(waitUntil([&] {
        return platform().messageServer.received(QStringLiteral("chat_message")).size() == sent + 1;
    }));
    const QJsonObject message = platform().messageServer.received(QStringLiteral("chat_message")).last();
    EXPECT_EQ(message.value("to").toObject().value("pin").toString(), QStringLiteral("buyer_li"));
    EXPECT_EQ(message.value("body").toObject().value("content").toString(),
              QStringLiteral("buyer_li  139****0001  北京市朝阳区示例路1号"));
    ASSERT_TRUE(advanceUntil([] { return chatOnTop(); }));
}

// The stored recommendations are removed first: products added by other tests remain in the store
// and would take the place of the empty row.
TEST_F(ShopScreensTest, RecommendedGoodsSearchedAddedAndSentAsALink) {
    ASSERT_TRUE(
        agentStore()->write([](store::WriteContext& w) { w.removeWhere<RecommendationGoodsDB>({}); }));
    const UserDB buyer = customerRow(QStringLiteral("buyer_wang"));
    auto* screen = open<RecommendationGoodsViewController>(QStringLiteral("RecommendationGoods"), buyer);
    ASSERT_TRUE(screen);
    drain();
    auto* empty = dynamic_cast<EmptyListCell*>(screen->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->tipLabel->text(), QStringLiteral("暂无相关推荐商品"));
    EXPECT_TRUE(screen->tableView->headerViewForSection(0));
    EXPECT_FALSE(screenshot(QStringLiteral("shop-recommended-empty.png")).isEmpty());

    // A search without results keeps the rows and says so.
    typeText(screen->searchBar, QStringLiteral("不存在的商品"));
    click(screen->searchButton);
    ASSERT_TRUE(waitUntil(
        [&] { return shownHudTexts().contains(QStringLiteral("抱歉，没有找到“不存在的商品”的搜索结果")); }));
    EXPECT_TRUE(screen->rows().isEmpty());

    screen->searchBar->clear();
    typeText(screen->searchBar, QStringLiteral("四件套"));
    click(screen->searchButton);
    ASSERT_TRUE(waitUntil([&] { return !screen->rows().isEmpty(); }));
    drain();
    auto* row =
        dynamic_cast<RecommendationGoodsTableViewCell*>(screen->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->addRecommendationBtn->isVisible());
    EXPECT_EQ(row->goodsNameLabel->text(), QStringLiteral("纯棉四件套 1.8m"));
    EXPECT_FALSE(screenshot(QStringLiteral("shop-recommended-search.png")).isEmpty());

    // Adding stores the product; sending sends its link to the customer and closes the screen.
    const QString sku = row->recommGoods().sku;
    const QString link = row->recommGoods().url;
    click(row->addRecommendationBtn);
    ASSERT_TRUE(waitUntil(
        [&] { return agentStore()->main().findFirst(&RecommendationGoodsDB::sku, sku).has_value(); }));
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("添加推荐商品成功")); }));
    const qsizetype sent = platform().messageServer.received(QStringLiteral("chat_message")).size();
    click(row->sendGoodsLinkBtn);
    ASSERT_TRUE(waitUntil([&] {
        return platform().messageServer.received(QStringLiteral("chat_message")).size() == sent + 1;
    }));
    const QJsonObject message = platform().messageServer.received(QStringLiteral("chat_message")).last();
    EXPECT_EQ(message.value("to").toObject().value("pin").toString(), QStringLiteral("buyer_wang"));
    EXPECT_EQ(message.value("body").toObject().value("content").toString(), link);
    // The screen may be gone by now; the pointer is compared but not used.
    ASSERT_TRUE(advanceUntil([&] { return topScreen() != screen; }));

    // The stored product shows the next time, under the header.
    auto* again = open<RecommendationGoodsViewController>(QStringLiteral("RecommendationGoods"), buyer);
    ASSERT_TRUE(again);
    // The two iterators come from separate rows() calls, which fits only as long as rows() hands
    // out the same list by reference and does not change in between.
    const auto storedRow = std::find_if(again->rows().begin(), again->rows().end(),
                                        [&](const RecommendationGoods& g) { return g.sku == sku; });
    ASSERT_NE(storedRow, again->rows().end());
    EXPECT_TRUE(storedRow->stored);
    EXPECT_EQ(storedRow->url, link);
    // A product without a link of its own gets one built from its sku, so sending works for it
    // too.
    RecommendationGoods unlinked;
    unlinked.sku = QStringLiteral("42");
    EXPECT_EQ(RecommendationGoodsTableViewCell::linkOf(unlinked),
              QStringLiteral("http://item.shop.example/42.html"));
}

TEST_F(ShopScreensTest, WithNothingRecommendedTheEmptyRowShowsWholeAndEveryProductFoundCanBeAdded) {
    // The agent's recommendations are those added on this screen (also by the tests before this one):
    // the shop's list holds the same.
    QSet<QString> added;
    for (const RecommendationGoodsDB& row : agentStore()->main().fetch<RecommendationGoodsDB>()) {
        added.insert(row.sku.value_or(QString()));
    }
    ASSERT_TRUE(
        agentStore()->write([](store::WriteContext& w) { w.removeWhere<RecommendationGoodsDB>({}); }));
    auto* screen = open<RecommendationGoodsViewController>(QStringLiteral("RecommendationGoods"),
                                                           customerRow(QStringLiteral("buyer_zhao")));
    ASSERT_TRUE(screen);
    drain();
    EXPECT_FALSE(screenshot(QStringLiteral("shop-recommended-empty-whole.png")).isEmpty());

    // The empty row's words show whole, under the header, inside the list and the window.
    Person person(window());
    QWidget* header = person.see(QStringLiteral("店铺推荐"), screen);
    QWidget* empty = person.see(QStringLiteral("暂无相关推荐商品"), screen);
    ASSERT_TRUE(header && empty);
    // Header, row and list have different parents, so their own positions cannot be compared; all
    // of them are mapped to the window first.
    const auto inWindow = [](const QWidget* w) { return QRect(w->mapTo(window(), QPoint(0, 0)), w->size()); };
    const QRect list = inWindow(screen->tableView->viewport());
    // The text found is only a label inside the header, so the header's own bottom edge is taken
    // from its parent.
    EXPECT_LE(inWindow(header->parentWidget()).bottom(), inWindow(empty).top());
    EXPECT_TRUE(list.contains(inWindow(empty))) << "list " << list.top() << ".." << list.bottom() << ", row "
                                                << inWindow(empty).top() << ".." << inWindow(empty).bottom();
    EXPECT_EQ(person.unreachable({empty}), QStringList());
    EXPECT_EQ(person.cutLabels(screen), QStringList());

    // Every product the search finds can be recommended, those the old demo shop marked as well.
    typeText(screen->searchBar, QStringLiteral(""));
    ASSERT_TRUE(person.tap(QStringLiteral("搜索")));
    ASSERT_TRUE(waitUntil([&] { return !screen->rows().isEmpty(); }));
    drain();
    // The numbers are copied so the loop does not depend on the screen's list while products are
    // being added. The index still addresses the cells, which relies on adding not reordering the
    // rows.
    QStringList found;
    for (const RecommendationGoods& goods : screen->rows()) {
        found << goods.sku;
    }
    EXPECT_TRUE(found.contains(QStringLiteral("100001")) && found.contains(QStringLiteral("100003")))
        << found.join(u' ').toStdString();
    for (int row = 0; row < found.size(); ++row) {
        const QString sku = found.at(row);
        if (added.contains(sku)) {
            continue;
        }
        SCOPED_TRACE(sku.toStdString());
        auto* cell = dynamic_cast<RecommendationGoodsTableViewCell*>(
            screen->tableView->cellForRowAtIndexPath({0, row}));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(click(cell->addRecommendationBtn));
        EXPECT_TRUE(waitUntil([&] {
            // Either message ends the wait, so a refused product is reported at once with its text
            // instead of after a timeout.
            const QString shown = shownHudTexts();
            return shown.contains(QStringLiteral("添加推荐商品成功")) ||
                   shown.contains(QStringLiteral("添加推荐商品失败"));
        }));
        EXPECT_EQ(shownHudTexts(), QStringLiteral("添加推荐商品成功"));
        EXPECT_TRUE(agentStore()->main().findFirst(&RecommendationGoodsDB::sku, sku).has_value());
        // The check above compares the whole shown text, so the previous product's toast must be
        // gone before the next one is added.
        advance(2500); // the toast goes
    }
}

TEST_F(ShopScreensTest, APullUpOfAReplacedSearchEndsItsFooterWhenItsReplyComes) {
    // Every search finds three pages of ten products.
    QJsonArray products;
    // Whatever is searched and whichever page is asked for, the reply holds these same ten
    // products, 901 to 910. A page appended by mistake therefore shows in the number of rows, 20
    // instead of 10, and not in their contents.
    for (int i = 1; i <= 10; ++i) {
        products.append(QJsonObject{{"pid", QString::number(900 + i)},
                                    {"name", QStringLiteral("样品 %1").arg(i)},
                                    {"url", QStringLiteral("http://item.shop.example/%1.html").arg(900 + i)},
                                    {"imgurl", QString()},
                                    {"price", "9.90"}});
    }
    const QString searchPath = QStringLiteral("/httpApi/searchProduct");
    platform().services.setReply(
        searchPath,
        QJsonDocument(
            QJsonObject{{"code", "1"}, {"data", QJsonObject{{"totalPage", 3}, {"dataList", products}}}})
            .toJson(QJsonDocument::Compact));
    // The search replies the app has taken in since here.
    const auto searchesSeen = [] {
        QMutexLocker lock(&answeredMutex);
        return answered.filter(QStringLiteral("/httpApi/searchProduct")).size();
    };
    // The log list still holds searches of earlier tests, so the counting starts from here.
    const qsizetype before = searchesSeen();
    const auto searchesAnswered = [&] { return searchesSeen() - before; };
    auto* screen = open<RecommendationGoodsViewController>(QStringLiteral("RecommendationGoods"),
                                                           customerRow(QStringLiteral("buyer_wang")));
    ASSERT_TRUE(screen);
    typeText(screen->searchBar, QStringLiteral("样品"));
    click(screen->searchButton);
    ASSERT_TRUE(waitUntil([&] { return screen->rows().size() == 10; }));
    drain();

    // The pull-up's page is held while the agent searches again.
    platform().services.holdReplies(searchPath, QString(), 1);
    scrollToEnd(screen->tableView);
    ASSERT_TRUE(waitUntil([&] { return held().count() == 1; }));
    EXPECT_TRUE(screen->tableView->isLoadingMore());
    screen->searchBar->clear();
    typeText(screen->searchBar, QStringLiteral("样"));
    click(screen->searchButton);
    ASSERT_TRUE(waitUntil([&] { return searchesAnswered() == 2; })); // the first search and the new one
    drain();
    EXPECT_EQ(screen->rows().size(), 10); // the new search's first page, without the old search's second
    EXPECT_TRUE(screen->tableView->isLoadingMore()); // the old pull-up has had no reply yet

    // Released directly and not through releaseHeld, which recognises replies by their ptype; a
    // search is recognised by its path.
    held().releaseAll();
    EXPECT_TRUE(waitUntil([&] { return searchesAnswered() == 3; }));
    drain();
    // The late page brings no rows but must still end the footer. If dropping it skipped that step
    // too, the list would go on showing that it is loading.
    EXPECT_FALSE(screen->tableView->isLoadingMore());
    EXPECT_EQ(screen->rows().size(), 10);
    EXPECT_FALSE(screenshot(QStringLiteral("shop-recommended-footer.png")).isEmpty());
}

TEST_F(ShopScreensTest, TheOrdersOfTheDayShownStayUntilTheOtherDaysReply) {
    auto* screen = open<OrderListController>(QStringLiteral("showOrderList"));
    ASSERT_TRUE(screen);
    OrderDayList* list = screen->list();
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 10; }));
    drain();
    auto* first = dynamic_cast<OrderListCell*>(screen->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    // Kept as text, because the cell may be replaced while the list is scrolled.
    const QString firstOrder = first->labelOrderNum->text();

    platform().services.holdReplies(kShopPath, QStringLiteral("shop_om_get"), 1);
    // The day changes at once while its reply is held, which opens the gap this test is about: the
    // old rows remain and must stay readable.
    click(screen->segPrevious);
    ASSERT_TRUE(waitUntil([&] { return held().count() == 1; }));
    drain();
    // Scrolled while the other day loads, the list still reads today's orders.
    screen->tableView->verticalScrollBar()->setValue(screen->tableView->verticalScrollBar()->maximum());
    screen->tableView->verticalScrollBar()->setValue(0);
    drain();
    EXPECT_EQ(list->rows().size(), 10);
    auto* still = dynamic_cast<OrderListCell*>(screen->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->labelOrderNum->text(), firstOrder);

    releaseHeld(QStringLiteral("shop_om_get"));
    ASSERT_TRUE(waitUntil([&] { return list->answered() && list->rows().isEmpty(); }));
    drain();
    EXPECT_TRUE(dynamic_cast<EmptyListCell*>(screen->tableView->cellForRowAtIndexPath({0, 0})));
}

TEST_F(ShopScreensTest, LateCustomerPagesOfAnEarlierRefreshOrAnotherDayAreDropped) {
    // The opening page 1 is held until a refresh and the page after it have come.
    platform().services.holdReplies(kShopPath, QStringLiteral("shop_cm_get"), 1);
    auto* screen = open<CustomManageController>(QStringLiteral("showCustomManage"));
    ASSERT_TRUE(screen);
    CustomManageList* list = screen->list();
    ASSERT_TRUE(waitUntil([] { return held().count() == 1; }));
    // Only the opening request is held, so the ten rows that follow come from this refresh.
    pullDown(screen->tableView);
    ASSERT_TRUE(waitUntil([&] { return list->allRows().size() == 10; }));
    scrollToEnd(screen->tableView);
    ASSERT_TRUE(waitUntil([&] { return list->allRows().size() == 20; }));
    const auto names = [&] {
        QStringList out;
        for (const CustomManageModel& row : list->allRows()) {
            out.append(row.customer);
        }
        return out;
    };
    const QStringList twoPages = names();
    releaseHeld(QStringLiteral("shop_cm_get"));
    EXPECT_EQ(names(), twoPages);
    // Two pages are loaded, so page 3 is next. A late page 1 that was accepted would show either
    // in the names or in this index.
    EXPECT_EQ(list->pageIndex(), 3);

    // Yesterday's page 1 comes after the agent went back to today.
    platform().services.holdReplies(kShopPath, QStringLiteral("shop_cm_get"), 1);
    click(screen->preDayBtn);
    ASSERT_TRUE(waitUntil([] { return held().count() == 1; }));
    click(screen->nextDayBtn);
    // Before the step back the index was 3 with 20 rows, so the condition cannot be met by the old
    // state; it holds once today's first page has come afresh.
    ASSERT_TRUE(waitUntil([&] { return list->pageIndex() == 2 && list->allRows().size() == 10; }));
    releaseHeld(QStringLiteral("shop_cm_get"));
    EXPECT_EQ(list->day(), today());
    // The late page belongs to yesterday and has been taken in by now, as releaseHeld waits for
    // that, so a mix of the two days would show here.
    EXPECT_EQ(names(), twoPages.mid(0, 10));
    EXPECT_EQ(screen->filterDateLabel->text(), ShopDateRules::dayText(today()));
}

TEST_F(ShopScreensTest, ADaysOrderPageThatComesAfterASearchComesBelowTheFoundOrder) {
    platform().services.holdReplies(kShopPath, QStringLiteral("shop_om_get"), 1);
    auto* screen = open<OrderListController>(QStringLiteral("showOrderList"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([] { return held().count() == 1; }));
    // The busy indicator of the day's page keeps the search out of a person's reach (he waits for it to go).
    EXPECT_THAT(Person::whyNotReached(screen->textOrder, screen->textOrder->rect().center()).toStdString(),
                ::testing::HasSubstr("is covered by ProgressHUD"));
    // The race itself, which only that indicator keeps a person from starting: a search answered first.
    screen->textOrder->setText(QStringLiteral("20260105001"));
    screen->btnSearch->click();
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rows().size() == 1; }));
    releaseHeld(QStringLiteral("shop_om_get"));

    // The search left the day's paging alone: its first page comes below the found order, and the
    // next pull-up asks for the second.
    const QList<OrderRow>& rows = screen->list()->rows();
    // One found order and the ten of the day's first page.
    ASSERT_EQ(rows.size(), 11);
    EXPECT_EQ(rows[0].orderId, QStringLiteral("20260105001"));
    // The search does not count as a page: after the day's first page the next one is 2, and the
    // pull-up below brings the rows to 11 + 10 = 21.
    EXPECT_EQ(screen->list()->currentPage(), 2);
    scrollToEnd(screen->tableView);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->rows().size() == 21; }));
    EXPECT_EQ(shopRequests("shop_om_get").last().queryItemValue("page"), QStringLiteral("2"));
}

TEST_F(ShopScreensTest, APullUpAfterASearchLoadsTheDaysNextPageBelowTheFoundOrder) {
    auto* screen = open<OrderListController>(QStringLiteral("showOrderList"));
    ASSERT_TRUE(screen);
    OrderDayList* list = screen->list();
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 10; }));
    // Remembered so that the order appearing below the found one can be shown to come from the
    // second page and not from the first loaded again.
    QStringList firstPage;
    for (const OrderRow& row : list->rows()) {
        firstPage << row.orderId;
    }
    drain();

    typeText(screen->textOrder, QStringLiteral("20260105001"));
    click(screen->btnSearch);
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 1; }));
    drain();
    Person person(window());
    QWidget* found = person.see(QStringLiteral("20260105001"), screen->tableView);
    ASSERT_TRUE(found);
    const qsizetype asked = shopRequests("shop_om_get").size();

    // A pull-up under the found order, as a person gives it: the day's second page comes below it.
    ASSERT_TRUE(Person::wheelOver(found, found->rect().center(), -1));
    ASSERT_TRUE(waitUntil([&] { return shopRequests("shop_om_get").size() == asked + 1; }));
    EXPECT_EQ(shopRequests("shop_om_get").last().queryItemValue("page"), QStringLiteral("2"));
    EXPECT_EQ(shopRequests("shop_om_get").last().queryItemValue("beginTime"),
              today().toString(QStringLiteral("yyyy-MM-dd")));
    // The found order plus the ten of page 2. The first page was replaced by the search result and
    // does not come back.
    ASSERT_TRUE(waitUntil([&] { return list->rows().size() == 11; }));
    drain();
    EXPECT_EQ(list->rows()[0].orderId, QStringLiteral("20260105001"));
    const QString second = list->rows()[1].orderId;
    EXPECT_FALSE(firstPage.contains(second)) << second.toStdString();
    // What shows: the found order first, the second page's first order under it.
    QWidget* shownFound = person.see(QStringLiteral("20260105001"), screen->tableView);
    QWidget* shownSecond = person.see(second, screen->tableView);
    ASSERT_TRUE(shownFound);
    ASSERT_TRUE(shownSecond);
    EXPECT_LT(person.placeOf(shownFound).y(), person.placeOf(shownSecond).y());
    EXPECT_FALSE(screenshot(QStringLiteral("shop-orders-search-then-pull.png")).isEmpty());
}

TEST_F(ShopScreensTest, StatisticsOfAGroupThatComeAfterAnAgentWasChosenAreDropped) {
    auto* screen = open<CumServiceVCDetail>(QStringLiteral("showCumSerManage"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(
        waitUntil([&] { return screen->card(0).consultNum == 42 && screen->filterRows().size() == 6; }));
    const QStringList rows = screen->filterRows();
    const auto choose = [&](const QString& name) {
        click(screen->rightFilterBtn);
        ASSERT_TRUE(screen->typePicker());
        screen->typePicker()->list()->setCurrentRow(static_cast<int>(rows.indexOf(name)));
        click(screen->typePicker()->doneButton());
    };
    // Two, because choosing a group asks for the day and for the month; with only one held, the
    // other card would take the group's figure at once.
    platform().services.holdReplies(kShopPath, QStringLiteral("shop_wlp_get"), 2);
    choose(QStringLiteral("售后组"));
    ASSERT_TRUE(waitUntil([] { return held().count() == 2; }));
    choose(QStringLiteral("demo_staff"));
    const double monthDays = ShopDateRules::monthStart(today()).daysTo(today()) + 1;
    // Both cards must show the agent's figures before the release, so that any change afterwards
    // can only come from the group's late answers.
    ASSERT_TRUE(waitUntil(
        [&] { return screen->card(0).consultNum == 14 && screen->card(1).consultNum == 14 * monthDays; }));
    releaseHeld(QStringLiteral("shop_wlp_get"));
    // The group's figure is 21; had its late answer been accepted, it would stand here instead of
    // 14.
    EXPECT_EQ(screen->card(0).consultNum, 14);
    EXPECT_EQ(screen->card(1).consultNum, 14 * monthDays);
    EXPECT_EQ(screen->rightFilterLable->text(), QStringLiteral("demo_staff"));
}

// Signed in as an ordinary agent: the platform gives him his own figures only.
TEST_F(ShopScreensTest, AnOrdinaryAgentSeesHisOwnFiguresOnlyAndMayNotChangeTheAgents) {
    ASSERT_EQ(signIn(WholePlatform::kOrdinaryPin), QString());

    // Level 27 locks the filter to him; what he is given for the shop is his own.
    auto* locked = open<CumServiceVCDetail>(QStringLiteral("showCumSerManage"));
    ASSERT_TRUE(locked);
    // The 14 is this account's own figure, although the screen asked in the way it does for the
    // whole shop.
    ASSERT_TRUE(waitUntil([&] { return locked->filterLocked() && locked->card(0).consultNum == 14; }));
    EXPECT_FALSE(locked->rightFilterBtn->isEnabled());
    EXPECT_FALSE(locked->rightFilterLable->text().isEmpty());
    EXPECT_NE(locked->rightFilterLable->text(), QStringLiteral("所有客服"));
    EXPECT_EQ(locked->filterRows(), QStringList({QStringLiteral("所有客服")}));
    const QUrlQuery asked = shopRequests("shop_wlp_get").last();
    EXPECT_EQ(asked.queryItemValue("clientPin"), WholePlatform::kOrdinaryPin);
    // No agent or group is named in the request: the platform narrows the figures by the signed-in
    // account, clientPin.
    EXPECT_FALSE(asked.hasQueryItem("waiter"));
    EXPECT_FALSE(asked.hasQueryItem("gid"));
    EXPECT_FALSE(screenshot(QStringLiteral("shop-statistics-locked.png")).isEmpty());
    pop();

    // At an ordinary level that does not lock the filter, another agent's figures are refused.
    platform().services.setAccountLevel(WholePlatform::kOrdinaryPin, 3);
    auto* open2 = open<CumServiceVCDetail>(QStringLiteral("showCumSerManage"));
    ASSERT_TRUE(open2);
    ASSERT_TRUE(
        waitUntil([&] { return open2->filterRows().size() == 6 && open2->card(0).consultNum == 14; }));
    EXPECT_FALSE(open2->filterLocked());
    const QStringList rows = open2->filterRows();
    click(open2->rightFilterBtn);
    ASSERT_TRUE(open2->typePicker());
    open2->typePicker()->list()->setCurrentRow(static_cast<int>(rows.indexOf(QStringLiteral("demo_agent"))));
    click(open2->typePicker()->doneButton());
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("获取信息失败")); }));
    EXPECT_EQ(shopRequests("shop_wlp_get").last().queryItemValue("waiter"), QStringLiteral("demo_agent"));
    // The refusal leaves the figures of the last successful answer on the card.
    EXPECT_EQ(open2->card(0).consultNum, 14);
    advance(2500);
    pop();

    // His change of an agent's maximum is refused when he leaves, and kept.
    auto* agents = open<CumServiceController>(QStringLiteral("customerService"));
    ASSERT_TRUE(agents);
    ASSERT_TRUE(waitUntil([&] { return agents->list()->shownAgents().size() == 3; }));
    drain();
    auto* first = dynamic_cast<CumServiceCell*>(agents->tableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    // The screen lets him edit; the refusal comes from the server when the change is sent, so
    // hasChanges is true at first in any case.
    click(first->addBtn);
    ASSERT_TRUE(agents->list()->hasChanges());
    const qsizetype sets = shopRequests("shop_wm_set").size();
    auto* cover = new ViewController();
    topScreen()->navigationController()->pushViewController(cover, false);
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == cover; }));
    // The refusal's toast, not the one the figures' refusal left: the change was sent first.
    ASSERT_TRUE(waitUntil([&] { return shopRequests("shop_wm_set").size() == sets + 1; }));
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("获取信息失败")); }));
    // Still true after the refusal, so the change is not lost and can be sent again, as for the
    // demo account.
    EXPECT_TRUE(agents->list()->hasChanges());
}

} // namespace
