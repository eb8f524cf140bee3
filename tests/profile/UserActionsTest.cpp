// The agent's actions on a chat partner as the agent meets them, offscreen
// against the whole local platform: the chat screen's user menu, blacklist
// and head tap, and the partner's profile with its copy, clear and orders rows.
#include "ScreenFixture.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DemoSync.h"
#include "Facade/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "cell/UserOrderListCell.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Store.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "view/AppShell.h"
#include "view/MessageTableView.h"
#include "viewController/Chat/ChatBaseCellTableViewCell.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/Profile/CustomerInfo.h"
#include "viewController/shop/UserOrderListController.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Shared steps for both groups of tests: let the customer write, put users in the store, open a
// screen and tap in it. The helpers return rows as they were at that moment; a test that wants to
// see a later change has to read the row again with reread.
class UserActionsFixture : public testsupport::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("teachChat"), true);
        // A known text on the clipboard lets a test tell "nothing was copied" from a copy,
        // whatever an earlier test left there.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override {
        // The blacklist test turns these replies off. Turning them on here works even when a
        // failed assertion ended that test early.
        platform().messageServer.setOmitReply(QStringLiteral("push_into_blacklist"), false);
        if (NavigationController* nav = AppShell::shared()->getCurrentNavController()) {
            nav->popToRootViewControllerAnimated(false);
        }
        // Moves the clock past a toast's life, so that none is still showing when the base fixture
        // takes the screens down.
        advance(CDQWProgressHUD::kToastMs + 100);
        ScreenFixture::TearDown();
    }

    // The test's customer, once it has written the texts (mids from firstMid on).
    UserDB customerWrote(qint64 firstMid, int count) {
        // customerWrote(5101, 3) sends the mids 5101, 5102 and 5103, each with its own number in
        // the text.
        for (int i = 0; i < count; ++i) {
            customer.write(firstMid + i, QStringLiteral("text"),
                           {{"content", QStringLiteral("消息%1").arg(firstMid + i)}, {"style", ""}});
        }
        // Rows are found by the key made of pin and app, not by the raw pin.
        const QString key = LogicManager::getAppPin(customer.pin(), customer.app());
        // Compares the size of the whole conversation, so it must be empty before the call. The
        // count must be at least 1: messagesOf answers empty for an unknown user too, and only a
        // message proves that the row dereferenced below exists.
        EXPECT_TRUE(waitUntil([&] { return messagesOf(key).size() == size_t(count); }));
        return *agentStore()->main().findFirst(&UserDB::pin, key);
    }
    // An unknown user and an empty conversation give the same empty vector; a test that cares
    // which it is has to look for the user itself.
    static std::vector<MessageDB> messagesOf(const QString& key) {
        const auto user = agentStore()->main().findFirst(&UserDB::pin, key);
        return user ? user->messages(agentStore()->main()) : std::vector<MessageDB>();
    }
    // Inserts a copy and returns it as the insert left it. Go on with the returned row, since
    // reread looks it up by its id.
    static UserDB stored(const UserDB& user) {
        UserDB row = user;
        EXPECT_TRUE(agentStore()->write([&](store::WriteContext& context) { context.insert(row); }));
        return row;
    }
    // The key and appID are built from the same app id, which differs from the customers' one;
    // rawPin keeps the pin as given, which is what the profile shows.
    static UserDB colleague(const QString& pin, const QString& nick) {
        UserDB mate;
        mate.pin = LogicManager::getAppPin(pin, QStringLiteral("vu.ruvozi"));
        mate.rawPin = pin;
        mate.appID = QStringLiteral("vu.ruvozi");
        mate.nick = nick;
        mate.sign = QStringLiteral("售后组，工作日 9:00-18:00");
        mate.presence = 1;
        return stored(mate);
    }
    // Reads by id, so it finds the row whatever else in it has changed, and answers nothing once
    // the row is gone.
    static std::optional<UserDB> reread(const UserDB& user) {
        return agentStore()->main().get<UserDB>(user.id);
    }

    static void push(ViewController* screen) {
        AppShell::shared()->currentNavPush(screen);
        // Being on top is not enough: the screen must also have appeared before a test may click
        // in it.
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == screen && screen->isAppeared(); }));
        drain();
    }
    // The partner is set before the push, so the screen already knows him when it first shows. A
    // null result has been recorded as a failure, and callers assert it before they go on.
    static ChatViewController* openChat(const UserDB& user) {
        auto* chat = dynamic_cast<ChatViewController*>(
            Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("chatController")));
        EXPECT_TRUE(chat);
        if (!chat) {
            return nullptr;
        }
        chat->setUserModel(user);
        push(chat);
        return chat;
    }
    // fromTalk tells the profile whether it was opened from a chat. It is set before the push
    // because it decides whether the send button shows.
    static CustomerInfo* openProfile(const UserDB& user, bool fromTalk) {
        auto* profile = dynamic_cast<CustomerInfo*>(
            Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("showCustomInfo")));
        EXPECT_TRUE(profile);
        if (!profile) {
            return nullptr;
        }
        profile->setUserModel(user);
        profile->setFromTalk(fromTalk);
        push(profile);
        return profile;
    }
    // Taps a row of the profile's table as the agent does.
    static void tapRow(CustomerInfo* profile, int section, int row) {
        // The assertion leaves only this helper, not the test that called it, so a missing row
        // shows up there as a tap without effect.
        TableViewCell* cell = profile->tableView()->cellForRowAtIndexPath({section, row});
        ASSERT_TRUE(cell) << section << "," << row;
        click(cell);
    }
    // The pops are not animated, yet the next screen may be pushed only when the navigation
    // controller reports no transition under way.
    static void settle() {
        ASSERT_TRUE(advanceUntil([] { return !topScreen()->navigationController()->isTransitioning(); }));
    }
    // Waits for the toast (in real time, or on the clock for one that follows a time-out), then lets it go.
    static bool toastShown(const QString& text, qint64 clockMs = 0) {
        // The match is exact: a toast with further text does not count, and an empty text would
        // match when nothing shows.
        const auto shown = [&] { return shownHudTexts() == text; };
        // By default it waits in real time, because the local server's answer arrives that way.
        // With clockMs above 0 the app's clock is moved on instead, so a 30 s time-out need not be
        // sat through.
        const bool seen = clockMs > 0 ? advanceUntil(shown, clockMs, 500) : waitUntil(shown);
        // Comes after the result is kept, because it makes the toast disappear. It also runs when
        // nothing matched, so a wrong toast does not reach the next check.
        advance(CDQWProgressHUD::kToastMs + 100);
        return seen;
    }
};

// Both add nothing to the fixture; they only group the tests by the screen where the action
// starts.
class CustomerInfoTest : public UserActionsFixture {};
class ChatUserActionsTest : public UserActionsFixture {};

// ---------------------------------------------------------------- profile

TEST_F(CustomerInfoTest, ShowsTheUserWithTwoActionRowsForAColleagueAndThreeForACustomer) {
    UserDB buyer;
    buyer.pin = LogicManager::getAppPin(QStringLiteral("Buyer_Zhang"), ScreenFixture::kCustomerApp);
    buyer.rawPin = QStringLiteral("Buyer_Zhang");
    buyer.appID = ScreenFixture::kCustomerApp;
    buyer.nick = QStringLiteral("张小姐");
    buyer.sign = QStringLiteral("只买包邮的");
    // The first case is a customer opened from elsewhere, the second a colleague opened from the
    // chat. Together they cover both row lists and both states of the send button.
    const struct {
        UserDB user;
        bool fromTalk;
        QStringList rows;
        const char* png;
    } cases[] = {
        {stored(buyer), false, {"复制用户名", "清空聊天记录", "查看订单"}, "profile-customer.png"},
        {colleague(QStringLiteral("mate_profile"), QStringLiteral("同事小李")),
         true,
         {"复制用户名", "清空聊天记录"},
         "profile-colleague.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.png);
        CustomerInfo* profile = openProfile(c.user, c.fromTalk);
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->labelName->text(), c.user.nick.value_or(QString()));
        EXPECT_EQ(profile->labelNick->text(), c.user.rawPin.value_or(QString()));
        EXPECT_EQ(profile->labelSign->text(), c.user.sign.value_or(QString()));
        EXPECT_TRUE(profile->labelSign->isVisible());
        // No picture address: the placeholder.
        EXPECT_EQ(profile->imgHead->image(), Bundle::imageNamed(QStringLiteral("defaultHead")));
        EXPECT_TRUE(profile->imgHead->isVisible());
        // Asserted before the loop, which fetches a cell for each expected title and needs that
        // row to exist.
        ASSERT_EQ(profile->tableView()->numberOfRowsInSection(1), c.rows.size());
        for (int row = 0; row < c.rows.size(); ++row) {
            TableViewCell* cell = profile->tableView()->cellForRowAtIndexPath({1, row});
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->textLabel()->text(), c.rows[row]);
        }
        // Opened from the chat the button would only lead back: hidden.
        EXPECT_EQ(profile->btnSendMsg->isVisible(), !c.fromTalk);
        // Only that a picture came back is checked; how it looks is not compared.
        EXPECT_FALSE(screenshot(QLatin1String(c.png)).isEmpty());
        // Back to the root, so the next case opens its profile from the same starting point.
        AppShell::shared()->getCurrentNavController()->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(CustomerInfoTest, CopyPutsTheRawPinOnTheClipboardAndSaysSoOnlyWhenThereWasOne) {
    UserDB buyer;
    buyer.pin = LogicManager::getAppPin(QStringLiteral("Copy_Me"), ScreenFixture::kCustomerApp);
    buyer.rawPin = QStringLiteral("Copy_Me");
    buyer.appID = ScreenFixture::kCustomerApp;
    buyer.nick = QStringLiteral("复制");
    // Has a key but no raw pin, which shows that copying does not fall back to the key.
    UserDB nameless;
    nameless.pin = QStringLiteral("im.customer-nameless");
    nameless.appID = ScreenFixture::kCustomerApp;
    const struct {
        UserDB user;
        QString clipboard;
        QString toast;
    } cases[] = {
        {stored(buyer), QStringLiteral("Copy_Me"),
         QStringLiteral("复制成功")}, // the raw pin, not "im.customercopy_me"
        {stored(nameless), QStringLiteral("before"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard.toStdString());
        // Set again for each case: the first leaves "Copy_Me" there, and the second expects to
        // find "before" untouched.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        CustomerInfo* profile = openProfile(c.user, false);
        ASSERT_TRUE(profile);
        tapRow(profile, 1, 0);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
        if (c.toast.isEmpty()) {
            // There is no event to wait for when nothing should happen, so the clock moves on a
            // little and then no toast may be showing.
            advance(500);
            EXPECT_EQ(shownHudTexts(), QString());
        } else {
            EXPECT_TRUE(toastShown(c.toast));
        }
        AppShell::shared()->getCurrentNavController()->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(CustomerInfoTest, ClearAsksFirstThenEmptiesTheConversationAndKeepsItsSession) {
    const UserDB buyer = customerWrote(5101, 3);
    const QString key = buyer.pin.value_or(QString());
    // Waits for the session's own count as well as the messages, so that the 0 expected at the end
    // is a real change from 3.
    ASSERT_TRUE(waitUntil([&] {
        const auto session = reread(buyer)->lastMessageRecord(agentStore()->main());
        return session && session->unReadCount == 3;
    }));
    CustomerInfo* profile = openProfile(buyer, false);
    ASSERT_TRUE(profile);

    // Cancelled: nothing changes.
    tapRow(profile, 1, 1);
    ActionSheet* sheet = QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("请确认删除此用户的消息"));
    // The first round goes through the cancel button, and all 3 messages must still be there
    // before the second round confirms.
    click(sheet->button(sheet->cancelButtonIndex()));
    advance(500);
    EXPECT_EQ(messagesOf(key).size(), 3u);

    tapRow(profile, 1, 1);
    // The shared object is asked again because the second tap brings up its own sheet; the earlier
    // pointer belongs to the one that was cancelled.
    sheet = QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->buttonTitle(sheet->destructiveButtonIndex()), QStringLiteral("确定"));
    click(sheet->button(sheet->destructiveButtonIndex()));
    EXPECT_TRUE(toastShown(QStringLiteral("操作完成")));
    EXPECT_TRUE(messagesOf(key).empty());
    const auto user = reread(buyer);
    ASSERT_TRUE(user);
    // The user's link to a last message is cleared while the session record can still be found, so
    // the two must be checked apart.
    EXPECT_FALSE(user->lastMessage);
    const auto session = user->lastMessageRecord(agentStore()->main());
    ASSERT_TRUE(session) << "the session row stays";
    EXPECT_EQ(session->unReadCount, 0);
    EXPECT_EQ(topScreen(), profile);
}

TEST_F(CustomerInfoTest, TheOrdersRowOpensThatCustomersOrders) {
    // Created directly rather than by writing a message, because the demo shop keeps its orders
    // under this very pin.
    const UserDB buyer = LogicManager::sharedLogicManager().createUserWithPin(
        QStringLiteral("buyer_li"), QString(), 0, ScreenFixture::kCustomerApp, nullptr);
    CustomerInfo* profile = openProfile(buyer, false);
    ASSERT_TRUE(profile);
    // Row 2 is the third action row, which a customer's profile has and a colleague's has not.
    tapRow(profile, 1, 2);
    ASSERT_TRUE(advanceUntil([] { return dynamic_cast<UserOrderListController*>(topScreen()); }));
    auto* orders = dynamic_cast<UserOrderListController*>(topScreen());
    // Until the reply is in, an empty list says nothing about the orders.
    ASSERT_TRUE(waitUntil([&] { return orders->answered(); }));
    // The demo shop's two orders of buyer_li.
    ASSERT_EQ(orders->rows().size(), 2);
    drain();
    auto* row = dynamic_cast<UserOrderListCell*>(orders->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->labelOrderNum->text(), QStringLiteral("20260105001"));
}

TEST_F(CustomerInfoTest, SendMessageReturnsToTheChatOnlyWhenOpenedFromIt) {
    const UserDB buyer = customerWrote(5201, 1);
    ChatViewController* chat = openChat(buyer);
    ASSERT_TRUE(chat);

    // Not from the chat: the button shows and the profile stays.
    CustomerInfo* profile = openProfile(buyer, false);
    ASSERT_TRUE(profile);
    // The chat lies right under this profile, yet the click must not return to it: the fromTalk
    // flag decides, not what is on the stack.
    click(profile->btnSendMsg);
    advance(1000);
    EXPECT_EQ(topScreen(), profile);
    AppShell::shared()->getCurrentNavController()->popViewControllerAnimated(false);
    settle();

    profile = openProfile(buyer, true);
    ASSERT_TRUE(profile);
    // Called directly, because the button is hidden on a profile opened from the chat and cannot
    // be clicked.
    profile->tapSendMsg();
    // Compares pointers: it must be the same chat that was open before, not a new one for the same
    // user.
    ASSERT_TRUE(advanceUntil([&] { return topScreen() == chat; }));
}

// ---------------------------------------------------------------- chat screen

TEST_F(ChatUserActionsTest, TheUserMenuHasOneItemThatCopiesThePartnersPin) {
    const UserDB buyer = customerWrote(5301, 1);
    ChatViewController* chat = openChat(buyer);
    ASSERT_TRUE(chat);
    QPushButton* info = chat->userInfoButton();
    QPushButton* black = chat->blackButton();
    ASSERT_TRUE(info && black);
    EXPECT_TRUE(info->isVisible());
    EXPECT_TRUE(black->isVisible());
    // Both whole inside the window, the text not cut.
    const QRect window = testsupport::ScreenFixture::window()->rect();
    // Both buttons are mapped to window coordinates first, since their own positions are relative
    // to their parents.
    for (QWidget* item : {static_cast<QWidget*>(info), static_cast<QWidget*>(black)}) {
        EXPECT_TRUE(window.contains(QRect(item->mapTo(ScreenFixture::window(), QPoint(0, 0)), item->size())));
    }
    EXPECT_LE(black->fontMetrics().horizontalAdvance(black->text()), black->width());
    EXPECT_FALSE(screenshot(QStringLiteral("chat-customer-user-actions.png")).isEmpty());

    click(info);
    // Looked up by object name, and once more after the choice below, when it must be gone.
    auto* menu = find<PopupMenu>(QStringLiteral("userInfoMenu"));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->itemCount(), 1);
    EXPECT_EQ(menu->itemButton(0)->text(), QStringLiteral("复制用户名"));
    // Right under the bar, below the button.
    const QRect panel = menu->panel()->geometry();
    EXPECT_GE(panel.top(), 64);
    EXPECT_LE(panel.top(), 80);
    EXPECT_EQ(panel.height(), 36);
    EXPECT_GE(panel.width(), 80);
    // The whole title shows: not cut by the item's edge.
    QPushButton* item = menu->itemButton(0);
    // The item must be at least 14 pixels wider than its text, so the title does not touch the
    // edge.
    EXPECT_LE(item->fontMetrics().horizontalAdvance(item->text()) + 14, item->width());
    EXPECT_LE(panel.right(), ScreenFixture::window()->width());
    EXPECT_FALSE(screenshot(QStringLiteral("chat-user-menu.png")).isEmpty());
    click(menu->itemButton(0));
    // The copied text is the raw pin, not the key that the user's row is stored under.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), customer.pin());
    EXPECT_TRUE(toastShown(QStringLiteral("复制成功")));
    EXPECT_FALSE(find<PopupMenu>(QStringLiteral("userInfoMenu")));

    // A colleague's chat has neither item.
    AppShell::shared()->getCurrentNavController()->popToRootViewControllerAnimated(false);
    settle();
    // The same screen for a colleague must come up without the bar item and both buttons, so code
    // using them has to allow for null.
    chat = openChat(colleague(QStringLiteral("mate_menu"), QStringLiteral("同事小赵")));
    ASSERT_TRUE(chat);
    EXPECT_FALSE(chat->rightBarItem());
    EXPECT_FALSE(chat->userInfoButton());
    EXPECT_FALSE(chat->blackButton());
}

TEST_F(ChatUserActionsTest, AHeadTapOnThePartnerOpensHisProfileAndOnTheAgentsOwnDoesNothing) {
    const UserDB buyer = customerWrote(5401, 1);
    ChatViewController* chat = openChat(buyer);
    ASSERT_TRUE(chat);
    typeText(chat->textInput(), QStringLiteral("您好"));
    Person::keyInto(chat->textInput(), Qt::Key_Return);
    // Both rows with their server numbers: the agent's takes its place by the server's time once
    // acknowledged.
    ASSERT_TRUE(waitUntil([&] {
        const auto& rows = chat->rows();
        return rows.size() == 2 && std::all_of(rows.begin(), rows.end(),
                                               [](const MessageDB& m) { return m.msgIdLL.value_or(0) != 0; });
    }));
    drain();
    // Answers null when the row has no cell of the expected kind; both heads are asserted before
    // the first click.
    auto head = [&](int row) {
        auto* cell =
            dynamic_cast<ChatBaseCellTableViewCell*>(chat->tableView()->cellForRowAtIndexPath({0, row}));
        return cell ? static_cast<QWidget*>(cell->headImage()) : nullptr;
    };
    // Which row is whose: the order follows the two messages' dates, and the app's clock is not the server's.
    const QString agent = LogicManager::sharedLogicManager().currentAppPin();
    const auto senderOf = [&](int row) {
        const auto sender = agentStore()->main().get(chat->rows().at(size_t(row)).sender);
        return sender ? sender->pin.value_or(QString()) : QString();
    };
    // Only two rows exist, so the other one is always 1 - own. If row 0 is the customer's, own is
    // 1 and the partner's row is 0. The assertions below confirm both, since "not row 0" alone
    // does not prove that row 1 is the agent's.
    const int own = senderOf(0) == agent ? 0 : 1;
    ASSERT_EQ(senderOf(own), agent);
    ASSERT_NE(senderOf(1 - own), agent);
    ASSERT_TRUE(head(0) && head(1));

    click(head(own));
    // Longer than a screen transition, so a profile pushed by this tap would be on top by now.
    advance(ViewController::kTransitionMs + 100);
    EXPECT_EQ(topScreen(), chat);

    click(head(1 - own));
    ASSERT_TRUE(advanceUntil([] { return dynamic_cast<CustomerInfo*>(topScreen()); }));
    auto* profile = dynamic_cast<CustomerInfo*>(topScreen());
    EXPECT_TRUE(profile->fromTalk());
    ASSERT_TRUE(profile->userModel());
    // The ids are compared, which ties the profile to this stored row and not just to an equal
    // name.
    EXPECT_EQ(profile->userModel()->id, buyer.id);
    EXPECT_EQ(profile->labelNick->text(), customer.pin());
    EXPECT_FALSE(profile->btnSendMsg->isVisible());
}

TEST_F(ChatUserActionsTest, BlacklistingAsksFirstAndToastsWhatTheServerSaid) {
    const UserDB buyer = customerWrote(5501, 1);
    ChatViewController* chat = openChat(buyer);
    ASSERT_TRUE(chat);
    // Counts what the server has received so far. The test compares with the count at its start,
    // so earlier requests do not matter.
    const auto requests = [] {
        return platform().messageServer.received(QStringLiteral("push_into_blacklist")).size();
    };
    const qsizetype before = requests();
    // One full round: press the button, check the question, then confirm or cancel. It says
    // nothing about the outcome, which each caller checks for itself.
    auto confirm = [&](bool yes) {
        click(chat->blackButton());
        ActionSheet* sheet = QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("确认要讲此用户加到黑名单"));
        EXPECT_EQ(sheet->buttonTitle(sheet->destructiveButtonIndex()), QStringLiteral("确认"));
        click(sheet->button(yes ? sheet->destructiveButtonIndex() : sheet->cancelButtonIndex()));
    };

    confirm(false);
    advance(500);
    // Cancelling must not send anything to the server.
    EXPECT_EQ(requests(), before);

    // Accepted: the customer is marked. The server took the raw pin, not the key.
    confirm(true);
    ASSERT_TRUE(waitUntil([&] { return requests() == before + 1; }));
    EXPECT_EQ(platform()
                  .messageServer.received(QStringLiteral("push_into_blacklist"))
                  .last()
                  .value("body")
                  .toObject()
                  .value("pin")
                  .toString(),
              customer.pin());
    EXPECT_TRUE(toastShown(QStringLiteral("添加成功")));
    EXPECT_EQ(reread(buyer)->isBlack, true);
    // A later list without him takes the mark off, and keeps his row and conversation.
    platform().messageServer.push(DemoSync::blacklistPush(DemoSync::blacklist()));
    // A missing row ends the wait too, so a deleted user is reported by the assertion below
    // instead of by a time-out. An unset mark counts as taken off, just like false.
    ASSERT_TRUE(waitUntil([&] {
        const auto user = reread(buyer);
        return !user || user->isBlack != true;
    }));
    ASSERT_TRUE(reread(buyer));
    EXPECT_EQ(messagesOf(buyer.pin.value_or(QString())).size(), 1u);

    // Refused (already listed): the server's own text.
    confirm(true);
    // The push changed only what the app holds. The server still lists him from the accepted
    // request, so this second one is turned down.
    EXPECT_TRUE(toastShown(QString::fromUtf8(DemoSync::kAlreadyBlack)));

    // No answer within the request's 30 s.
    platform().messageServer.setOmitReply(QStringLiteral("push_into_blacklist"), true);
    confirm(true);
    // The third confirmed round: accepted, refused, and now unanswered, hence before + 3. The
    // request must have arrived before the clock is moved, or the time-out would not be that of a
    // request the server had seen.
    ASSERT_TRUE(waitUntil([&] { return requests() == before + 3; }));
    // 31 s on the app's clock is just beyond the request's 30 s.
    EXPECT_TRUE(toastShown(QStringLiteral("添加失败"), 31000));
    EXPECT_EQ(topScreen(), chat);
}

TEST_F(ChatUserActionsTest, AMarkThatCouldNotBeSavedIsNotReportedAsAdded) {
    const UserDB buyer = customerWrote(5701, 1);
    ChatViewController* chat = openChat(buyer);
    ASSERT_TRUE(chat);
    // The store refuses to mark anyone, as a full disk would.
    const auto exec = [](const char* sql) {
        // Uses a connection of its own that closes when the call returns. A trigger is part of the
        // database file, so it also binds the app's connection.
        SQLite::Database db(agentStore()->filePath().toStdString(), SQLite::OPEN_READWRITE);
        // The app may be saving (a receipt, a read mark) at that moment.
        db.setBusyTimeout(5000);
        db.exec(sql);
    };
    // Fires only for updates that name isBlack, so the app's other writes go through. ABORT undoes
    // the statement, which leaves the mark as it was.
    exec("CREATE TRIGGER refuse_mark BEFORE UPDATE OF isBlack ON UserDB "
         "BEGIN SELECT RAISE(ABORT, 'disk full'); END");

    click(chat->blackButton());
    ActionSheet* sheet = QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet();
    ASSERT_TRUE(sheet);
    click(sheet->button(sheet->destructiveButtonIndex()));
    // The server took him, the store did not: the agent hears that it failed.
    EXPECT_TRUE(toastShown(QStringLiteral("添加失败")));
    // Unset and false both pass here; only a stored mark would be wrong.
    EXPECT_NE(reread(buyer)->isBlack, true);
    // Removed again so that later writes to this store can set the mark.
    exec("DROP TRIGGER refuse_mark");
}

TEST_F(ChatUserActionsTest, ALongNameEndsShortenedBeforeTheBarItems) {
    const UserDB buyer = customerWrote(5601, 1);
    // The long name goes straight into the stored row. The copy in buyer still has the old one,
    // which is why the chat is opened with a fresh read.
    ASSERT_TRUE(agentStore()->write([&](store::WriteContext& context) {
        if (auto row = context.get<UserDB>(buyer.id)) {
            context.set(
                *row, &UserDB::nick,
                std::optional<QString>(QStringLiteral("一位名字非常非常非常非常非常非常长的顾客朋友")));
        }
    }));
    ChatViewController* chat = openChat(*reread(buyer));
    ASSERT_TRUE(chat && chat->blackButton());
    QLabel* name = chat->nameLabel();
    // 0x2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    // Compares the label's right edge with the button's left edge, both in window coordinates
    // because the two may have different parents.
    EXPECT_LE(name->mapTo(ScreenFixture::window(), QPoint(name->width(), 0)).x(),
              chat->blackButton()->mapTo(ScreenFixture::window(), QPoint(0, 0)).x());
    EXPECT_FALSE(screenshot(QStringLiteral("chat-customer-long-name.png")).isEmpty());
}

} // namespace
