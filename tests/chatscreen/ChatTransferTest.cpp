// Handing a customer's chat over, as the agent does it from the chat screen:
// the transfer item, the picker of consult groups and online colleagues, the
// reason dialog and what the platform's answer leaves behind. Against the demo
// shop's tree: 演示小店 (1: boss01) > 售后组 (20: after01, after02) > 夜班 (30), and 客服大组 (40) beside
// 售后组.
#include "ScreenFixture.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DemoTransfer.h"
#include "Facade/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewTag.h"
#include "view/AppShell.h"
#include "view/InputBar.h"
#include "view/inputMoreView.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/Contacts/MateListController.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The app part of a colleague's key. setColleague() gets the raw pin back by cutting this many
// characters off the front of the key, so it relies on getAppPin() putting the app before the pin.
const QString kMateApp = QStringLiteral("vu.ruvozi");

// SetUp() leaves a test with the demo tree in the store, the agent and boss01 online in group 1,
// and the customer's chat on screen in chat_. The tests then steer the platform through
// DemoTransfer and the server's omitted replies, and move time on with advance(), so what they
// expect depends on how much time the helpers have already used.
class ChatTransferTest : public testsupport::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("teachChat"), true);
        DemoTransfer::reset();
        // Tests below silence some of these replies, so they are switched back on here whatever
        // ran before.
        server().setOmitReply(QStringLiteral("chat_get_transfer_group"), false);
        server().setOmitReply(QStringLiteral("chat_transfer_partern"), false);
        server().setOmitReply(QStringLiteral("chat_transfer_group"), false);
        // What the presence refresh before a transfer says of the demo colleagues.
        DemoTransfer::setPresence(QStringLiteral("after01"), 3);
        DemoTransfer::setPresence(QStringLiteral("after02"), 4);
        DemoTransfer::setPresence(QStringLiteral("night01"), 0);
        DemoTransfer::setPresence(QStringLiteral("boss01"), 1);
        // The tree stored at sign-in; the agent a member of its root and online: still no target.
        ASSERT_TRUE(waitUntil(
            [] { return agentStore()->main().findFirst(&UserDB::pin, mate("boss01")).has_value(); }));
        // Only after the wait above: without a stored row setColleague() would insert its own,
        // with the raw pin as nick, and the search for a nick with 店 in it would not find boss01.
        setColleague(LogicManager::sharedLogicManager().currentAppPin(), 1, 1);
        setColleague(mate("boss01"), 1, 1);

        // The customer has no chat to open until a message has arrived. The written text makes the
        // platform deliver one, and the stored user row is the sign that the client has taken it
        // in.
        const QString key = LogicManager::getAppPin(customer.pin(), customer.app());
        customer.write(nextMid(), QStringLiteral("text"), {{"content", QStringLiteral("我想换个客服")}});
        ASSERT_TRUE(waitUntil([&] { return agentStore()->main().findFirst(&UserDB::pin, key).has_value(); }));
        chat_ = openChat(*agentStore()->main().findFirst(&UserDB::pin, key));
        ASSERT_TRUE(chat_);
    }
    // The order matters: the shared dialog is closed first, then the screens are popped without
    // animation, then time runs past the longest a toast stays. The base class goes last because
    // these steps still use what it set up.
    void TearDown() override {
        if (FullScreenInputView::sharedFullScreenInputView()->isShown()) {
            FullScreenInputView::sharedFullScreenInputView()->btnCancell();
        }
        if (NavigationController* nav = AppShell::shared()->getCurrentNavController()) {
            nav->popToRootViewControllerAnimated(false);
        }
        advance(CDQWProgressHUD::kToastMs + 100);
        ScreenFixture::TearDown();
    }

    static MessageServer& server() { return platform().messageServer; }
    // The counter outlives a single test, so message ids do not repeat within a run; the first one
    // handed out is 770001.
    static qint64 nextMid() {
        static qint64 mid = 770000;
        return ++mid;
    }
    // Lets a push or pop finish, with 50 ms to spare, so that topScreen() is read after the change
    // and not during it.
    static void settle() { advance(ViewController::kTransitionMs + 50); }

    static QString mate(const char* pin) { return LogicManager::getAppPin(QLatin1String(pin), kMateApp); }
    // A colleague's stored presence and group (by key), the row made when missing.
    static void setColleague(const QString& key, qint64 presence, qint64 group) {
        // Look-up, insert and update share one write, so no reader sees a new row without its
        // presence and group. A failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) {
            auto user = w.findFirst(&UserDB::pin, key);
            if (!user) {
                UserDB made;
                made.pin = key;
                made.rawPin = key.mid(kMateApp.size());
                made.appID = kMateApp;
                made.nick = made.rawPin;
                w.insert(made);
                // A new row joins the path of an existing one here, so presence and group are set
                // in one place.
                user = made;
            }
            user->presence = presence;
            user->orgGroupId = group;
            w.update(*user);
        }));
    }

    // Returns null on failure and uses EXPECT, because the fatal ASSERT macros do not compile in a
    // function that returns a value. Callers have to check the result.
    ChatViewController* openChat(const UserDB& user) {
        auto* chat = dynamic_cast<ChatViewController*>(
            Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("chatController")));
        EXPECT_TRUE(chat);
        if (!chat) {
            return nullptr;
        }
        // The customer is set before the push, so the screen already knows whose chat it shows
        // when it appears.
        chat->setUserModel(user);
        AppShell::shared()->currentNavPush(chat);
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == chat && chat->isAppeared(); }));
        drain();
        return chat;
    }

    // The transfer item of the input bar's more panel, as the agent taps it.
    MateListController* tapTransfer() {
        // The item sits in a panel that this first click opens. The settle() afterwards uses up
        // part of the consult-group query's time, which the time-out test has to count in. The
        // result is null when the top screen is not a picker.
        click(chat_->inputBar()->btnMore);
        click(inputMoreView::buttonOf(chat_->inputBar()->moreView->translateView));
        settle();
        return qobject_cast<MateListController*>(topScreen());
    }

    static bool busy() {
        for (ProgressHUD* hud : window()->findChildren<ProgressHUD*>()) {
            // The tag tells the busy indicator from other HUDs: a toast on screen does not make
            // this true, so a test can ask for "no longer busy" and "toast shown" at the same
            // moment.
            if (hud->isVisible() && ViewTag::get(hud) == CDQWProgressHUD::kHUDTag) {
                return true;
            }
        }
        return false;
    }
    // Keeps the picker's order, so comparing the result with a list checks the order of the groups
    // as well.
    static QStringList groupNames(MateListController* picker) {
        QStringList names;
        for (const auto& group : picker->resetGroups()) {
            names << group.gname;
        }
        return names;
    }
    // Gives one "letter:pin" entry per member in list order. The letter is the section's, not the
    // pin's first: boss01 comes out as "D:boss01".
    static QStringList memberPins(MateListController* picker) {
        QStringList pins;
        for (const auto& section : picker->dataArray()) {
            for (const UserDB& user : section.keyArray) {
                pins << section.indexKey + QLatin1Char(':') + user.rawPin.value_or(QString());
            }
        }
        return pins;
    }
    // The path is {section, row}. Scrolling comes first so that a row outside the visible part has
    // a cell to click.
    static void tapRow(TableView* table, IndexPath path) {
        table->scrollToRowAtIndexPath(path, TableView::ScrollPosition::Top);
        TableViewCell* cell = table->cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell);
        click(cell);
    }
    // The reason dialog: types the reason and confirms, or cancels.
    static void answerReason(const QString& reason, bool confirm) {
        FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
        ASSERT_TRUE(advanceUntil([&] { return dialog->isShown(); }));
        EXPECT_EQ(dialog->title->text(), QStringLiteral("转接原因"));
        EXPECT_EQ(dialog->btnSend->text(), QStringLiteral("确认"));
        // The dialog is one shared instance, so text left from an earlier reason would show up
        // here and would also end up in front of the new one.
        EXPECT_TRUE(dialog->inputText->toPlainText().isEmpty());
        typeText(dialog->inputText, reason);
        click(confirm ? dialog->btnSend : dialog->btnCancel);
        drain();
    }
    // The picker of a chat opened on the consult groups, the consult-group query answered.
    MateListController* openPickerOnConsultGroups() {
        // Only for tests that let the consult-group query be answered; with that reply omitted the
        // wait below would run out.
        MateListController* picker = tapTransfer();
        EXPECT_TRUE(picker);
        if (!picker) {
            return nullptr;
        }
        EXPECT_TRUE(waitUntil([&] { return picker->resetGroups().size() == 2; }));
        return picker;
    }
    // Reads the store again on each call, since the session belonging to the row changes during a
    // test. The dereference relies on SetUp() having waited for this row.
    UserDB customerRow() const {
        return *agentStore()->main().findFirst(&UserDB::pin,
                                               LogicManager::getAppPin(customer.pin(), customer.app()));
    }
    std::vector<MessageDB> storedRows() const {
        // Messages are linked to the customer's row by its id, so counts taken from this list are
        // not disturbed by other chats.
        return agentStore()->main().fetch<MessageDB>(store::key(&MessageDB::showOwner) ==
                                                     store::Ref<UserDB>(customerRow().id));
    }
    std::optional<MessageDB> storedRow(const QString& text) const {
        // An exact match on the text, first hit wins. Having no match is a normal result, which
        // lets waitUntil() poll until the row turns up.
        for (const MessageDB& row : storedRows()) {
            if (row.msgContent == text) {
                return row;
            }
        }
        return std::nullopt;
    }

    // Points to the screen on the navigation stack; the fixture does not delete it. Tests compare
    // it with topScreen() to see that the pickers have gone.
    ChatViewController* chat_ = nullptr;
};

TEST_F(ChatTransferTest, AColleagueTakesTheChatWithAReasonAndTheTransferOutMessageIsStoredRead) {
    MateListController* picker = openPickerOnConsultGroups();
    ASSERT_TRUE(picker);
    EXPECT_EQ(groupNames(picker), QStringList({"售前咨询组", "售后咨询组"}));
    EXPECT_TRUE(picker->selectOnline->isVisible());
    EXPECT_EQ(picker->segmentButton(0)->text(), QStringLiteral("咨询组"));
    EXPECT_TRUE(picker->segmentButton(0)->isChecked());
    EXPECT_EQ(picker->sectionIndexTitlesForTableView(picker->tableView), QStringList({"  "}));
    EXPECT_EQ(picker->heightForHeaderInSection(picker->tableView, 0), 0);
    drain();
    screenshot(QStringLiteral("transfer-picker-groups.png"));

    // The colleagues: the root's sub-group and its online members, neither the agent nor offline ones.
    setColleague(mate("nobody01"), 0, 1);
    setColleague(mate("hungup01"), 3, 1);
    // The click has to leave out three members of group 1: nobody01 with presence 0, hungup01 with
    // presence 3, and the agent, who is online with presence 1. That leaves boss01.
    click(picker->segmentButton(1));
    EXPECT_TRUE(picker->translateToUser());
    EXPECT_EQ(groupNames(picker), QStringList({"售后组", "客服大组"}));
    EXPECT_EQ(memberPins(picker), QStringList({"D:boss01"}));
    drain();
    screenshot(QStringLiteral("transfer-picker-colleagues.png"));

    // A sub-group opens a picker of colleagues alone, refreshed from the platform:
    // presence 3 drops out, presence 4 stays.
    setColleague(mate("after01"), 1, 20);
    setColleague(mate("after02"), 1, 20);
    // Both are stored as online just above, while the server answers 3 and 4. If after01
    // disappears, the list has used the server's answer and not the stored rows.
    tapRow(picker->tableView, {0, 0});
    settle();
    auto* sub = qobject_cast<MateListController*>(topScreen());
    // Both screens are of the same class, so the cast alone would also succeed if nothing had been
    // pushed.
    ASSERT_TRUE(sub && sub != picker);
    EXPECT_FALSE(sub->selectOnline->isVisible());
    EXPECT_TRUE(sub->titleLabel->isVisible());
    EXPECT_EQ(sub->titleLabel->text(), QStringLiteral("联系人"));
    ASSERT_TRUE(waitUntil([&] { return !busy() && memberPins(sub) == QStringList({"A:after02"}); }))
        << memberPins(sub).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(groupNames(sub), QStringList({"夜班"}));

    // Choosing the colleague pops both pickers and asks for the reason.
    tapRow(sub->tableView, {1, 0});
    // The groups fill section 0, here with 夜班, so the row tapped at {1, 0} is the first member,
    // after02.
    settle();
    EXPECT_EQ(topScreen(), chat_);
    // The server keeps the requests it has received, so the test compares with a count taken
    // before confirming. Waiting for exactly one more also fails if the request goes out twice.
    const qsizetype asked = server().received(QStringLiteral("chat_transfer_partern")).size();
    answerReason(QStringLiteral("客户要退货"), true);
    ASSERT_TRUE(waitUntil(
        [&] { return server().received(QStringLiteral("chat_transfer_partern")).size() == asked + 1; }));
    const QJsonObject sent =
        server().received(QStringLiteral("chat_transfer_partern")).last().value("body").toObject();
    EXPECT_EQ(sent.value("customer").toString(), customer.pin());
    EXPECT_EQ(sent.value("cappId").toString(), customer.app());
    EXPECT_EQ(sent.value("waiter").toString(), QStringLiteral("after02"));
    EXPECT_EQ(sent.value("reason").toString(), QStringLiteral("客户要退货"));

    // Accepted: one received, read text row from the customer, and no toast.
    const QString text = QStringLiteral("您将客户%1成功转给其他同事!").arg(customer.pin());
    ASSERT_TRUE(waitUntil([&] { return storedRow(text).has_value(); }));
    const MessageDB out = *storedRow(text);
    EXPECT_EQ(out.readed, true);
    // The sender is the owner of the chat, so the row counts as coming from the customer although
    // the client wrote it itself.
    EXPECT_EQ(out.sender, out.showOwner);
    EXPECT_GT(out.msgIdLL.value_or(0), 0);
    EXPECT_FALSE(busy());
    EXPECT_EQ(shownHudTexts(), QString());
    const auto session = customerRow().lastMessageRecord(agentStore()->main());
    ASSERT_TRUE(session);
    // A received message would normally count as unread; this one is stored as read and must leave
    // the session's count at zero.
    EXPECT_EQ(session->unReadCount.value_or(0), 0);
    EXPECT_EQ(topScreen(), chat_);
    ASSERT_TRUE(waitUntil([&] { return !chat_->rows().empty() && chat_->rows().back().msgContent == text; }));
}

// The cases share one open chat, so a round has to end as it began: chat on top, indicator gone,
// toast expired.
TEST_F(ChatTransferTest, AConsultGroupAnswersAsThePlatformSays) {
    // When answered is false the server stays silent and code and msg have no effect. The toast
    // also decides the expected outcome: empty means one more stored row, any text means none.
    struct Case {
        const char* name;
        int code;
        QString msg;
        bool answered;
        QString toast; // "" when the transfer went through
    };
    const Case cases[] = {
        {"accepted", 1, QStringLiteral("转接成功"), true, QString()},
        {"refused with text", 0, QStringLiteral("该组坐席已满"), true, QStringLiteral("该组坐席已满")},
        {"refused without text", 0, QString(), true, QStringLiteral("转接失败")},
        // The platform's words show as written, never as markup.
        {"refused with markup", 0, QStringLiteral("<b>坐席</b>已满"), true,
         QStringLiteral("<b>坐席</b>已满")},
        {"no answer", 1, QString(), false, QStringLiteral("转接失败")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemoTransfer::setTransferAnswer(c.code, c.msg);
        server().setOmitReply(QStringLiteral("chat_transfer_group"), !c.answered);
        // Counted anew in each round because the accepted case adds a row: with n rows at the
        // start it ends at n + 1, and the four cases after it start and stay there.
        const size_t rowsBefore = storedRows().size();
        MateListController* picker = openPickerOnConsultGroups();
        ASSERT_TRUE(picker);
        // The second consult group: the picker leaves, the reason is asked.
        tapRow(picker->tableView, {0, 1});
        settle();
        EXPECT_EQ(topScreen(), chat_);
        // Taken after the row was tapped: a request sent before the reason is confirmed would
        // already be in this count, and the wait for one more would fail.
        const qsizetype asked = server().received(QStringLiteral("chat_transfer_group")).size();
        answerReason(QStringLiteral("转售后"), true);
        ASSERT_TRUE(waitUntil(
            [&] { return server().received(QStringLiteral("chat_transfer_group")).size() == asked + 1; }));
        const QJsonObject sent =
            server().received(QStringLiteral("chat_transfer_group")).last().value("body").toObject();
        // The id has to be that of the tapped second row, so a picker that passed on the wrong
        // group would be caught here.
        EXPECT_EQ(sent.value("groupId").toInteger(), 502);
        EXPECT_EQ(sent.value("reason").toString(), QStringLiteral("转售后"));
        if (c.answered) {
            // The accepted case expects an empty toast, which is also what shows before the answer
            // has come. Waiting for the indicator to go first keeps the toast check from passing
            // too early.
            ASSERT_TRUE(waitUntil([&] { return !busy(); }));
        } else {
            // Nothing for 30 s: the busy indicator stays until the time-out, then goes with the toast.
            advance(29000);
            drain();
            EXPECT_TRUE(busy());
            EXPECT_EQ(shownHudTexts(), QString());
            // 29000 + 1100 = 30100 ms since the request, just past the 30 s limit.
            advance(1100);
            EXPECT_FALSE(busy());
        }
        ASSERT_TRUE(waitUntil([&] { return shownHudTexts() == c.toast; })) << shownHudTexts().toStdString();
        // Looks for the words in the window as a person would read them, besides the text held by
        // the HUD; interpreted markup would lose its tags here.
        if (!c.toast.isEmpty()) {
            EXPECT_TRUE(testsupport::Person(window()).see(c.toast));
        }
        drain();
        EXPECT_EQ(storedRows().size(), rowsBefore + (c.toast.isEmpty() ? 1 : 0));
        EXPECT_EQ(topScreen(), chat_);
        // Without this the toast would still be up when the next round reads shownHudTexts(), and
        // could be taken for its own.
        advance(CDQWProgressHUD::kToastMs + 100);
    }
}

TEST_F(ChatTransferTest, WithoutConsultGroupsInTimeThePickerOffersColleaguesAndACancelledReasonSendsNothing) {
    server().setOmitReply(QStringLiteral("chat_get_transfer_group"), true);
    MateListController* picker = tapTransfer();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(busy());
    EXPECT_FALSE(picker->selectOnline->isVisible());
    // The consult-group query gives up 8 s after the transfer item was tapped.
    advance(7500);
    drain();
    EXPECT_FALSE(picker->titleLabel->isVisible());
    // settle() in tapTransfer() has already used kTransitionMs + 50 of the 8000 ms. The check
    // before this line therefore needs a transition shorter than 450 ms, and the one after it a
    // transition of about 250 ms or more. Changing kTransitionMs can break either.
    advance(200);
    EXPECT_TRUE(picker->titleLabel->isVisible());
    EXPECT_EQ(picker->titleLabel->text(), QStringLiteral("联系人"));
    ASSERT_TRUE(waitUntil([&] { return !busy() && memberPins(picker) == QStringList({"D:boss01"}); }))
        << memberPins(picker).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(groupNames(picker), QStringList({"售后组", "客服大组"}));

    // The local search finds colleagues by their nick, never groups.
    typeText(picker->searchDisplay->searchField(), QStringLiteral("店"));
    ASSERT_EQ(picker->filterArray().size(), 1u);
    EXPECT_EQ(picker->filterArray().front().rawPin, QStringLiteral("boss01"));
    typeText(picker->searchDisplay->searchField(), QStringLiteral("x"));
    EXPECT_TRUE(picker->filterArray().empty());
    // The path tapped below counts in the full list, so the filter has to be gone first.
    picker->searchDisplay->clearSearch();

    const qsizetype asked = server().received(QStringLiteral("chat_transfer_partern")).size();
    tapRow(picker->tableView, {1, 0});
    settle();
    EXPECT_EQ(topScreen(), chat_);
    answerReason(QStringLiteral("算了"), false);
    // A request that must not come cannot be waited for, so it gets a second to show up before the
    // count is compared.
    advance(1000);
    drain();
    EXPECT_EQ(server().received(QStringLiteral("chat_transfer_partern")).size(), asked);
    EXPECT_FALSE(busy());
    EXPECT_FALSE(FullScreenInputView::sharedFullScreenInputView()->isShown());
}

// The server ends the session while the picker waits for the consult groups: the agent signs out
// from the server's dialog, and the sign-in screen that follows is free of the picker's spinner,
// whose request ended with the session and will never hide it.
TEST_F(ChatTransferTest, AfterTheServerEndsTheSessionNoSpinnerIsLeftOverTheSignInScreen) {
    // The silent server keeps the picker's request open, so the indicator is still up when the
    // session ends.
    server().setOmitReply(QStringLiteral("chat_get_transfer_group"), true);
    ASSERT_TRUE(tapTransfer());
    EXPECT_TRUE(busy());
    server().push(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("server_msg")},
                    {QStringLiteral("ver"), QStringLiteral("4.1")},
                    {QStringLiteral("body"),
                     QJsonObject{{QStringLiteral("code"), 5},
                                 {QStringLiteral("msgtext"), QStringLiteral("您的账号已在别处登录")}}}});
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    ASSERT_TRUE(advanceUntil([&] { return dialog->isShown(); }));
    // The same shared dialog also asks for transfer reasons; the button's text confirms that it is
    // now the server's message before it is clicked.
    ASSERT_EQ(dialog->btnCancel->text(), QStringLiteral("退出程序"));
    ASSERT_TRUE(click(dialog->btnCancel));
    Person person(window());
    ASSERT_TRUE(advanceUntil([&] { return person.see(QStringLiteral("登录")) != nullptr; }));
    // Long past the query's own time-out.
    advance(10000);
    EXPECT_FALSE(busy());
    EXPECT_FALSE(LogicManager::sharedLogicManager().isLogined());
    EXPECT_TRUE(person.unreachable({person.see(QStringLiteral("登录"))}).isEmpty());
    screenshot(QStringLiteral("signin-after-the-server-ended-the-session.png"));
    // TearDown() does not reset this flag, so it is cleared here for the tests that follow.
    UserDefaulManager::setFoceOffLine(false);
}

} // namespace

// The same screen without a customer: the colleague list of one group.
TEST_F(ChatTransferTest, TheColleagueListFiltersOnlineMembersAndOpensAChatWithAColleagueButNotWithTheAgent) {
    // An offline member of the root group, whom the full list shows and the online list drops.
    setColleague(mate("nobody01"), 0, 1);
    auto* list = qobject_cast<MateListController*>(
        Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("MateListController")));
    ASSERT_TRUE(list);
    AppShell::shared()->currentNavPush(list);
    settle();
    ASSERT_EQ(topScreen(), list);
    // The list was made without a customer, unlike the picker reached through the transfer item.
    EXPECT_FALSE(list->isTransferMode());
    EXPECT_EQ(list->segmentButton(0)->text(), QStringLiteral("全部"));
    const QString agent = LogicManager::sharedLogicManager().currentAppPin();
    // Where a member's row is: the group section comes first.
    const auto rowOf = [&](const QString& key) {
        for (int s = 0; s < int(list->dataArray().size()); ++s) {
            const auto& users = list->dataArray()[s].keyArray;
            for (int r = 0; r < int(users.size()); ++r) {
                if (users[size_t(r)].pin == key) {
                    // dataArray() holds only members, while the table puts the groups in front:
                    // members in entry 0 are in table section 1 when there are groups, and in
                    // section 0 when there are none.
                    return IndexPath{s + (list->resetGroups().isEmpty() ? 0 : 1), r};
                }
            }
        }
        return IndexPath{-1, -1};
    };
    // The agent's own row is part of this list, unlike in the transfer picker, and is needed
    // further down.
    ASSERT_TRUE(waitUntil([&] { return rowOf(mate("nobody01")).section >= 0 && rowOf(agent).section >= 0; }));
    EXPECT_EQ(groupNames(list), QStringList({"售后组", "客服大组"}));

    click(list->segmentButton(1));
    EXPECT_EQ(rowOf(mate("nobody01")).section, -1) << "offline members leave the online list";
    ASSERT_GE(rowOf(mate("boss01")).section, 0);

    // The search button asks the server; the colleagues it found are the results, by pin.
    const qsizetype asked = server().received(QStringLiteral("search")).size();
    QLineEdit* field = list->searchDisplay->searchField();
    typeText(field, QStringLiteral("after"));
    EXPECT_EQ(server().received(QStringLiteral("search")).size(), asked) << "typing alone asks nothing";
    Person::keyInto(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return list->filterArray().size() == 2; }));
    EXPECT_EQ(list->filterArray()[0].pin, mate("after01"));
    EXPECT_EQ(list->filterArray()[1].pin, mate("after02"));
    // Back to the full list, because rowOf() gives positions in dataArray() and not in the search
    // results.
    click(list->searchDisplay->cancelButton());

    // The online filter is still on; the agent's row is there because SetUp() gave it presence 1.
    tapRow(list->tableView, rowOf(agent));
    settle();
    EXPECT_EQ(topScreen(), list) << "the agent's own row opens nothing";
    tapRow(list->tableView, rowOf(mate("boss01")));
    settle();
    auto* chat = qobject_cast<ChatViewController*>(topScreen());
    ASSERT_TRUE(chat);
    ASSERT_TRUE(chat->userModel());
    EXPECT_EQ(chat->userModel()->pin, mate("boss01"));
}
