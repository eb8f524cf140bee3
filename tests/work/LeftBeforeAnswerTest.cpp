// What the agent asked of the server and left before its answer came is still told: once, on the screen in
// front wherever he went meanwhile. Only reads may end with their screen (LeaveWhileBusyTest); a change
// the server refused or never answered must not pass for one it took. And the screens of figures tell
// "not loaded yet" and "could not be loaded" from figures of zero.
#include "DemoTransfer.h"
#include "HttpServices.h"
#include "MessageServer.h"
#include "ObjectStorage.h"
#include "ScreenFixture.h"

#include "DBModel/MessageDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "DBModel/UserDB.h"
#include "ExternalLib/Obx/FileHandleService.h"
#include "Facade/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWShopAcitonSheet.h"
#include "app/MainTabController.h"
#include "cell/CumServiceCell.h"
#include "cell/RecommendationGoodsTableViewCell.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Store.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "presenter/shop/CumServiceList.h"
#include "presenter/shop/ShopDateRules.h"
#include "protocol/QwShopProtocol.h"
#include "view/InputBar.h"
#include "view/PartnerScreen.h"
#include "view/inputMoreView.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/Contacts/MateListController.h"
#include "viewController/autoreply/QwShopReplyViewController.h"
#include "viewController/quickreply/AddShortController.h"
#include "viewController/settings/FeedbackSettingViewController.h"
#include "viewController/settings/MsgDndTimeSettingViewController.h"
#include "viewController/settings/PrivateInfoController.h"
#include "viewController/shop/CumServiceController.h"
#include "viewController/shop/OrderDetailVC.h"
#include "viewController/shop/RecommendationGoodsViewController.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString kShopPath = u"/mobile/api.action"_s;
constexpr int kSettingsTab = 4;
// A quick-reply group the test puts in the store for a phrase to go to.
const QString kPhraseGroup = u"离开前"_s;
// The message server's refusals of this test, each as the platform words it.
const QString kChatRefusal = u"对方已拉黑，消息未送达"_s;
const QString kNickRefusal = u"昵称含有敏感词"_s;

class LeftBeforeAnswerTest : public testsupport::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        UserDefaults::standardUserDefaults().setBool(u"teachChat"_s, true);
        DemoTransfer::reset();
    }
    void TearDown() override {
        MessageServer& server = platform().messageServer;
        for (const QString& type :
             {u"chat_transfer_group"_s, u"push_into_blacklist"_s, u"set_sys_setting"_s}) {
            server.setOmitReply(type, false);
        }
        restoreHandlers();
        platform().storage.clearFault();
        for (HeldReplies* held : {&server.heldReplies(), &platform().services.heldReplies()}) {
            held->stopHolding();
            held->releaseAll();
        }
        platform().services.clearReplies();
        DemoTransfer::reset();
        if (FullScreenInputView::sharedFullScreenInputView()->isShown()) {
            FullScreenInputView::sharedFullScreenInputView()->btnCancell();
        }
        if (NavigationController* nav = topScreen() ? topScreen()->navigationController() : nullptr) {
            nav->popToRootViewControllerAnimated(false);
        }
        advance(CDQWProgressHUD::kToastMs + 100);
        (void)agentStore()->write([](store::WriteContext& w) {
            w.removeWhere<ShortReplyGroupDB>(store::key(&ShortReplyGroupDB::name) == kPhraseGroup);
        });
        ScreenFixture::TearDown();
    }

    // The message server answers requests of this type with a "failure" in the platform's words, until
    // the test ends.
    void refuse(const QString& type, int code, const QString& words) {
        MessageServer& server = platform().messageServer;
        if (!builtIn_.contains(type)) {
            builtIn_.insert(type, server.handler(type));
        }
        server.setHandler(
            type, [type, code, words](MessageServerConnection& connection, const QJsonObject& request) {
                connection.reply(request, u"failure"_s,
                                 QJsonObject{{u"code"_s, code}, {u"msg"_s, words}, {u"type"_s, type}});
            });
    }

    // The message server answers again as it does of itself.
    void restoreHandlers() {
        for (const auto& [type, handler] : builtIn_.asKeyValueRange()) {
            platform().messageServer.setHandler(type, handler);
        }
        builtIn_.clear();
    }

    // A row of the settings tab's list, reached as a person scrolls to it and taps it.
    static void tapSettingsRow(const QString& text) {
        click(tabs()->tabButton(kSettingsTab));
        settle();
        tapRow(text);
    }

    // A row of the screen in front, scrolled into reach and tapped.
    static void tapRow(const QString& text) {
        auto* list = topScreen() ? topScreen()->findChild<QAbstractScrollArea*>() : nullptr;
        ASSERT_TRUE(list) << text.toStdString();
        Person person(window());
        QWidget* row = Person::scrolledIntoReach(list, [&] { return person.see(text, list); });
        ASSERT_TRUE(row) << text.toStdString();
        ASSERT_TRUE(click(row));
        settle();
    }

    static void settle() { advance(ViewController::kTransitionMs + 50); }

    // The customer of this test, as stored once he wrote.
    UserDB customerRow() {
        const QString key = LogicManager::getAppPin(customer.pin(), customer.app());
        if (!agentStore()->main().findFirst(&UserDB::pin, key)) {
            static qint64 mid = 880000;
            customer.write(++mid, u"text"_s, {{"content", u"在吗"_s}});
            EXPECT_TRUE(
                waitUntil([&] { return agentStore()->main().findFirst(&UserDB::pin, key).has_value(); }));
        }
        return agentStore()->main().findFirst(&UserDB::pin, key).value_or(UserDB());
    }

    // Pushes the screen on the current tab as the app's own openers do, and lets it settle.
    static void show(ViewController* screen) {
        EXPECT_TRUE(advanceUntil([] { return !topScreen()->navigationController()->isTransitioning(); }));
        topScreen()->navigationController()->pushViewController(screen, false);
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == screen && screen->isVisible(); }));
        drain();
    }

    ChatViewController* openChat() {
        auto* chat =
            dynamic_cast<ChatViewController*>(Storyboard::instantiate(u"Main"_s, u"chatController"_s));
        EXPECT_TRUE(chat);
        if (!chat) {
            return nullptr;
        }
        chat->setUserModel(customerRow());
        show(chat);
        EXPECT_TRUE(chat->isAppeared());
        return chat;
    }

    // From the chat: the transfer item, the second consult group, a reason, confirmed.
    void transferToGroup() {
        ChatViewController* chat = openChat();
        ASSERT_TRUE(chat);
        click(chat->inputBar()->btnMore);
        click(inputMoreView::buttonOf(chat->inputBar()->moreView->translateView));
        settle();
        auto* picker = qobject_cast<MateListController*>(topScreen());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(waitUntil([&] { return picker->resetGroups().size() == 2; }));
        picker->tableView->scrollToRowAtIndexPath({0, 1}, TableView::ScrollPosition::Top);
        ASSERT_TRUE(click(picker->tableView->cellForRowAtIndexPath({0, 1})));
        settle();
        ASSERT_EQ(topScreen(), chat);
        FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
        ASSERT_TRUE(advanceUntil([&] { return dialog->isShown(); }));
        typeText(dialog->inputText, u"转售后"_s);
        click(dialog->btnSend);
        drain();
    }

    // The notes shown now, the busy indicators' texts apart.
    static QString toasts() {
        QStringList texts;
        for (ProgressHUD* hud : window()->findChildren<ProgressHUD*>()) {
            if (hud->isVisible() && hud->mode() != ProgressHUD::Mode::Indeterminate) {
                texts << hud->labelText() << hud->detailsLabelText();
            }
        }
        texts.removeAll(QString());
        return texts.join(u'|');
    }

    static qsizetype received(const QString& type) { return platform().messageServer.received(type).size(); }

private:
    // The message server's own handlers of the types a test made it refuse.
    QHash<QString, MessageServer::Handler> builtIn_;
};

// A row per change a screen starts: the agent leaves by the screen's way back before the answer, which
// then says no (a refusal, or nothing until the request's time-out).
TEST_F(LeftBeforeAnswerTest, AChangeLeftBeforeItsAnswerIsToldOnceOnTheScreenInFront) {
    MessageServer& server = platform().messageServer;
    HttpServices& services = platform().services;
    Person person(window());
    const qint64 protocolTimeoutMs = qint64(QwShopProtocol::kReplyTimeoutSeconds) * 1000 + 100;
    const qint64 httpTimeoutMs = 30000 + 100;
    // The do-not-disturb periods sent before that row's.
    qsizetype periodsAsked = 0;

    const struct {
        const char* name;
        // Opens the screen through the window and starts the change there; its answer is kept back.
        std::function<void()> start;
        // What the change comes to once its screen has gone.
        std::function<void()> fail;
        QString told;
        // What else of the failure is kept, where the app keeps more than its word (none: nothing).
        std::function<void()> kept = nullptr;
    } rows[] = {
        {"transfer to a consult group, refused",
         [&] {
             DemoTransfer::setTransferAnswer(0, u"该组坐席已满"_s);
             server.heldReplies().hold(u"chat_transfer_group"_s, 1);
             transferToGroup();
             EXPECT_TRUE(waitUntil([&] { return server.heldReplies().count() == 1; }));
         },
         [&] { server.heldReplies().releaseAll(); }, u"该组坐席已满"_s},
        {"transfer to a consult group, never answered",
         [&] {
             server.setOmitReply(u"chat_transfer_group"_s, true);
             const qsizetype asked = received(u"chat_transfer_group"_s);
             transferToGroup();
             EXPECT_TRUE(waitUntil([&] { return received(u"chat_transfer_group"_s) == asked + 1; }));
         },
         [&] { advance(protocolTimeoutMs); }, u"转接失败"_s},
        {"blacklist, never answered",
         [&] {
             server.setOmitReply(u"push_into_blacklist"_s, true);
             const qsizetype asked = received(u"push_into_blacklist"_s);
             ChatViewController* chat = openChat();
             ASSERT_TRUE(chat);
             click(chat->blackButton());
             ActionSheet* sheet = QWShopAcitonSheet::sharedQWShopAcitonSheet().currentSheet();
             ASSERT_TRUE(sheet);
             click(sheet->button(sheet->destructiveButtonIndex()));
             EXPECT_TRUE(waitUntil([&] { return received(u"push_into_blacklist"_s) == asked + 1; }));
         },
         [&] { advance(protocolTimeoutMs); }, u"添加失败"_s},
        {"order note, never answered",
         [&] {
             auto* detail = new OrderDetailVC();
             // One of today's orders of the demo shop, whose note may be changed.
             detail->setOrderId(u"9"_s + ShopDateRules::today().toString(u"yyyyMMdd"_s) + u"001"_s);
             show(detail);
             ASSERT_TRUE(waitUntil([&] { return !detail->labelMobile->text().isEmpty(); }));
             services.holdReplies(kShopPath, u"shop_cod_set"_s, 1);
             click(detail->btnNote);
             FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
             ASSERT_TRUE(dialog->isShown());
             typeText(dialog->inputText, u"周末送达"_s);
             click(findButton(u"确认"_s));
             EXPECT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }));
         },
         [&] { advance(httpTimeoutMs); }, u"备注失败"_s},
        {"recommended goods, never answered",
         [&] {
             auto* screen = dynamic_cast<RecommendationGoodsViewController*>(
                 Storyboard::instantiate(u"Main"_s, u"RecommendationGoods"_s));
             ASSERT_TRUE(screen);
             screen->setPartner(customerRow());
             show(screen);
             typeText(screen->searchBar, u"四件套"_s);
             click(screen->searchButton);
             ASSERT_TRUE(waitUntil([&] { return !screen->rows().isEmpty() && !busyShown(); }));
             drain();
             auto* row = dynamic_cast<RecommendationGoodsTableViewCell*>(
                 screen->tableView->cellForRowAtIndexPath({0, 0}));
             ASSERT_TRUE(row);
             services.holdReplies(u"/httpApi/customer/api"_s, QString(), 1);
             click(row->addRecommendationBtn);
             EXPECT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }));
         },
         [&] { advance(httpTimeoutMs); }, u"添加推荐商品失败"_s},
        {"an agent's maximum of customers, never answered",
         [&] {
             auto* agents = dynamic_cast<CumServiceController*>(
                 Storyboard::instantiate(u"Main"_s, u"customerService"_s));
             ASSERT_TRUE(agents);
             show(agents);
             ASSERT_TRUE(waitUntil([&] { return !agents->list()->shownAgents().isEmpty() && !busyShown(); }));
             drain();
             auto* first = dynamic_cast<CumServiceCell*>(agents->tableView->cellForRowAtIndexPath({0, 0}));
             ASSERT_TRUE(first);
             ASSERT_TRUE(person.tap(first->addBtn));
             // The change goes to the server as the screen is left.
             services.holdReplies(kShopPath, u"shop_wm_set"_s, 1);
         },
         [&] {
             ASSERT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }));
             advance(httpTimeoutMs);
         },
         u"获取信息失败"_s},
        {"a chat message, refused",
         [&] {
             refuse(u"chat_message"_s, 5, kChatRefusal);
             server.heldReplies().hold(u"chat_message"_s, 1);
             ChatViewController* chat = openChat();
             ASSERT_TRUE(chat);
             typeText(chat->textInput(), u"订单已发出"_s);
             Person::keyInto(chat->textInput(), Qt::Key_Return);
             EXPECT_TRUE(waitUntil([&] { return server.heldReplies().count() == 1; }));
         },
         [&] { server.heldReplies().releaseAll(); }, kChatRefusal,
         // The message stays, marked as not sent, for the agent to send again from the chat; the
         // conversation in front shows the mark.
         [&] {
             const auto sent = agentStore()->main().findFirst(&MessageDB::msgContent, u"订单已发出"_s);
             ASSERT_TRUE(sent);
             EXPECT_EQ(sent->sendState.value_or(0), 2);
             EXPECT_TRUE(person.seePicture(u"msg_failed"_s));
         }},
        {"a customer's remark, never answered",
         [&] {
             ChatViewController* chat = openChat();
             ASSERT_TRUE(chat);
             click(chat->inputBar()->btnMore);
             click(inputMoreView::buttonOf(chat->inputBar()->moreView->commentView));
             // The editor opens once the customer's remark has been read.
             FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
             ASSERT_TRUE(waitUntil([&] { return dialog->isShown(); }));
             services.holdReplies(u"/httpApi/customer/api"_s, QString(), 1);
             typeText(dialog->inputText, u"老客户"_s);
             click(dialog->btnSend);
             EXPECT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }));
         },
         [&] { advance(httpTimeoutMs); }, u"备注失败"_s,
         // What was typed is offered again at the next edit, in the chat opened anew, until the agent
         // closes the editor without saving it. (The remark is not read meanwhile: the service may have
         // stored the text whose answer it never sent.)
         [&] {
             FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
             services.setFault(HttpServices::Fault::HttpError, 500);
             for (const QString& offered : {u"老客户"_s, QString()}) {
                 ChatViewController* chat = openChat();
                 ASSERT_TRUE(chat);
                 click(chat->inputBar()->btnMore);
                 click(inputMoreView::buttonOf(chat->inputBar()->moreView->commentView));
                 // The editor opens once the remark has been read, its busy indicator gone.
                 ASSERT_TRUE(waitUntil([&] { return dialog->isShown(); }));
                 EXPECT_EQ(dialog->inputText->toPlainText(), offered);
                 click(dialog->btnCancel);
                 ASSERT_TRUE(waitUntil([&] { return !dialog->isShown(); }));
                 QWidget* back = chat->leftBarItem()
                                     ? chat->leftBarItem()
                                     : static_cast<QWidget*>(chat->navigationController()->backButton());
                 ASSERT_TRUE(person.tap(back));
                 settle();
             }
             services.clearFault();
         }},
        {"a quick-reply phrase added, never answered",
         [&] {
             ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
                 ShortReplyGroupDB group;
                 group.name = kPhraseGroup;
                 group.groupID = 9901;
                 group.defaultInsert = true;
                 w.insert(group);
             }));
             auto* add = dynamic_cast<AddShortController*>(
                 Storyboard::instantiate(u"Main"_s, u"AddShortController"_s));
             ASSERT_TRUE(add);
             show(add);
             ASSERT_TRUE(waitUntil([&] { return !add->shortGroups().empty(); }));
             typeText(add->textInput, u"马上为您查询"_s);
             services.holdReplies(u"/sp/addsp.do"_s, QString(), 1);
             ASSERT_TRUE(person.tap(u"保存"_s));
             EXPECT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }));
         },
         [&] { advance(httpTimeoutMs); }, u"保存失败"_s},
        {"the do-not-disturb period, never answered",
         [&] {
             server.setOmitReply(u"set_sys_setting"_s, true);
             periodsAsked = received(u"set_sys_setting"_s);
             tapSettingsRow(u"消息设置"_s);
             tapRow(u"消息免打扰时段"_s);
             auto* dnd = qobject_cast<MsgDndTimeSettingViewController*>(topScreen());
             ASSERT_TRUE(dnd);
             // The period goes to the server as the screen is left.
             ASSERT_TRUE(person.tap(dnd->enableSwitch));
         },
         [&] {
             ASSERT_TRUE(waitUntil([&] { return received(u"set_sys_setting"_s) == periodsAsked + 1; }));
             advance(protocolTimeoutMs);
         },
         u"消息免打扰时段保存失败，请稍后重试"_s},
        {"the nickname, refused",
         [&] {
             refuse(u"set_user_info"_s, 9, kNickRefusal);
             server.heldReplies().hold(u"set_user_info"_s, 1);
             tapSettingsRow(u"个人资料"_s);
             auto* profile = qobject_cast<PrivateInfoController*>(topScreen());
             ASSERT_TRUE(profile);
             // The row shows the nickname over its title: the person taps what shows.
             ASSERT_TRUE(person.tap(profile->labelNick));
             FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
             ASSERT_TRUE(advanceUntil([&] { return dialog->isShown(); }));
             typeText(dialog->inputText, u"小悦"_s);
             click(findButton(u"保存"_s));
             EXPECT_TRUE(waitUntil([&] { return server.heldReplies().count() == 1; }));
         },
         [&] { server.heldReplies().releaseAll(); }, kNickRefusal},
        {"a feedback, never answered",
         [&] {
             tapSettingsRow(u"意见反馈"_s);
             auto* feedback = qobject_cast<FeedbackSettingViewController*>(topScreen());
             ASSERT_TRUE(feedback);
             services.holdReplies(u"/mobile/log/api"_s, u"submit_feed_back"_s, 1);
             typeText(feedback->feedbackContentView, u"希望增加夜间模式"_s);
             ASSERT_TRUE(person.tap(u"提交"_s));
             EXPECT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }));
         },
         [&] { advance(httpTimeoutMs); }, u"提交失败"_s},
        {"the automatic replies, never stored",
         [&] {
             tapSettingsRow(u"自动回复"_s);
             auto* replies = qobject_cast<QwShopReplyViewController*>(topScreen());
             ASSERT_TRUE(replies);
             ASSERT_TRUE(person.tap(replies->switchFirst));
             // A reply switched on without a text asks for one first.
             FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
             if (advanceUntil([&] { return dialog->isShown(); }, 1000)) {
                 typeText(dialog->inputText, u"您好，稍等片刻"_s);
                 click(findButton(u"确认"_s));
                 ASSERT_TRUE(advanceUntil([&] { return !dialog->isShown(); }));
             }
             platform().storage.setFault(ObjectStorage::Fault::Hang);
             const int asked = platform().storage.requestCount();
             ASSERT_TRUE(person.tap(u"保存"_s));
             EXPECT_TRUE(waitUntil([&] { return platform().storage.requestCount() > asked; }));
         },
         [&] { advance(qint64(FileHandleService::kDefaultTimeoutSeconds) * 1000 + 100); }, u"设置失败"_s},
    };
    int shot = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.start();
        if (HasFatalFailure()) {
            return;
        }
        const QPointer<ViewController> screen = topScreen();
        NavigationController* nav = screen->navigationController();
        ASSERT_TRUE(nav && nav->viewControllers().size() > 1);
        ViewController* below = nav->viewControllers()[nav->viewControllers().size() - 2];
        EXPECT_EQ(toasts(), QString()) << "told before its answer came";

        // The agent leaves by the way back, the change's answer still to come.
        QWidget* back =
            screen->leftBarItem() ? screen->leftBarItem() : static_cast<QWidget*>(nav->backButton());
        ASSERT_TRUE(person.tap(back));
        settle();
        drain();
        ASSERT_TRUE(screen.isNull()) << "the screen did not go";
        ASSERT_EQ(topScreen(), below);

        row.fail();
        drain();
        ASSERT_TRUE(waitUntil([&] { return shownHudTexts().contains(row.told); }))
            << "not told: " << shownHudTexts().toStdString();
        // On the screen in front, once, and over it where the agent sees it.
        EXPECT_EQ(topScreen(), below);
        EXPECT_EQ(shownHudTexts(), row.told);
        EXPECT_TRUE(person.see(row.told));
        EXPECT_FALSE(screenshot(u"left-before-answer-%1.png"_s.arg(++shot)).isEmpty());
        if (row.kept) {
            row.kept();
        }
        advance(CDQWProgressHUD::kToastMs + 100);
        drain();
        EXPECT_EQ(shownHudTexts(), QString()) << "told again";

        for (const QString& type :
             {u"chat_transfer_group"_s, u"push_into_blacklist"_s, u"set_sys_setting"_s}) {
            server.setOmitReply(type, false);
        }
        restoreHandlers();
        platform().storage.clearFault();
        services.heldReplies().releaseAll();
        drain();
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The figures of a day while they are asked, once the asking failed, and after "重新加载": never zeros for
// figures not come.
TEST_F(LeftBeforeAnswerTest, AFigureScreenShowsLoadingAndFailureAndTriesAgainNeverZeros) {
    HttpServices& services = platform().services;
    Person person(window());
    const struct {
        const char* name;
        const char* identifier;
        QString ptype;
        // A figure that shows once the reply came.
        QString caption;
    } rows[] = {
        {"经营概况", "showOperate", u"shop_vcn_get"_s, u"访客数"_s},
        {"客服统计", "showCumSerManage", u"shop_wlp_get"_s, u"咨询量"_s},
    };
    int shot = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        services.holdReplies(kShopPath, row.ptype);
        ViewController* screen = Storyboard::instantiate(u"Main"_s, QLatin1String(row.identifier));
        ASSERT_TRUE(screen);
        show(screen);
        ASSERT_TRUE(waitUntil([&] { return services.heldReplies().count() > 0; }));
        drain();
        // Asked, not come: it says so, and no figure of zero.
        EXPECT_TRUE(person.see(u"正在加载..."_s, screen));
        EXPECT_FALSE(person.see(u"0"_s, screen)) << "a figure of zero while it is asked";
        EXPECT_FALSE(person.see(u"0.00%"_s, screen)) << "a figure of zero while it is asked";
        EXPECT_FALSE(person.see(row.caption, screen));
        EXPECT_FALSE(screenshot(u"figures-%1.png"_s.arg(++shot)).isEmpty());

        // No answer until the requests' time-out: a failure, and a way to ask again, never zeros.
        advance(30000 + 100);
        drain();
        ASSERT_TRUE(waitUntil([&] { return person.see(u"数据加载失败"_s, screen) != nullptr; }));
        EXPECT_FALSE(person.see(u"正在加载..."_s, screen));
        EXPECT_FALSE(person.see(u"0"_s, screen)) << "a failure shown as zero";
        EXPECT_FALSE(person.see(u"0.00%"_s, screen)) << "a failure shown as zero";
        // The failure is told too, and its toast goes by itself before the person tries again.
        ASSERT_TRUE(advanceUntil([] { return shownHudTexts().contains(u"获取信息失败"_s); }));
        ASSERT_TRUE(advanceUntil([] { return shownHudTexts().isEmpty(); }, CDQWProgressHUD::kToastMs + 1000));
        QWidget* retry = person.see(u"重新加载"_s, screen);
        ASSERT_TRUE(retry);
        EXPECT_TRUE(person.unreachable({retry}).isEmpty())
            << person.unreachable({retry}).join(u", "_s).toStdString();
        EXPECT_FALSE(screenshot(u"figures-%1.png"_s.arg(++shot)).isEmpty());

        // Tried again with the service answering: the figures show.
        services.heldReplies().stopHolding();
        services.heldReplies().releaseAll();
        ASSERT_TRUE(person.tap(retry));
        ASSERT_TRUE(waitUntil([&] { return person.see(row.caption, screen) != nullptr; }))
            << shownHudTexts().toStdString();
        EXPECT_FALSE(person.see(u"数据加载失败"_s, screen));
        EXPECT_FALSE(person.see(u"正在加载..."_s, screen));
        EXPECT_FALSE(screenshot(u"figures-%1.png"_s.arg(++shot)).isEmpty());
        pop(screen);
        advance(CDQWProgressHUD::kToastMs + 100);
    }
}

// 黑名单 opened with nobody blacklisted in the store: "none" shows only once the server's list says so,
// never under the spinner while it is asked.
TEST_F(LeftBeforeAnswerTest, TheBlacklistSaysNoneOnlyOnceTheAnswerSaysSo) {
    MessageServer& server = platform().messageServer;
    Person person(window());
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        for (UserDB& user : w.fetch<UserDB>(store::key(&UserDB::isBlack) == true)) {
            w.set(user, &UserDB::isBlack, std::optional<bool>(false));
        }
    }));
    server.heldReplies().hold(u"all_black_list"_s, 1);
    click(tabs()->tabButton(4));
    settle();
    ASSERT_TRUE(person.tap(u"黑名单"_s));
    settle();
    ASSERT_TRUE(waitUntil([&] { return server.heldReplies().count() == 1; }));
    drain();
    EXPECT_TRUE(busyShown());
    EXPECT_FALSE(person.see(u"暂无相关数据"_s)) << "none said while the list is asked";
    EXPECT_FALSE(screenshot(u"blacklist-asked.png"_s).isEmpty());

    server.heldReplies().releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !busyShown() && person.see(u"广告号"_s); }));
    EXPECT_FALSE(person.see(u"暂无相关数据"_s));
    EXPECT_FALSE(screenshot(u"blacklist-answered.png"_s).isEmpty());
}

} // namespace
