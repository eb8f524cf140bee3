// The chat screen's plugin button and menu as the agent meets them: signed in
// to the whole local platform, offscreen, the plugins synced from its plugin
// service, with real menus, dialogs, pushed screens and web pages.
#include "ScreenFixture.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/PluginDB.h"
#include "DBModel/UserDB.h"
#include "Facade/ChatLogic.h"
#include "Facade/LogicManager.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Storyboard.h"
#include "view/AppShell.h"
#include "view/InputBar.h"
#include "viewController/Chat/ChatViewController.h"
#include "viewController/plugin/PlugManageViewController.h"
#include "viewController/web/WebController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QJsonObject plugin(qint64 id, const QString& name, qint64 position, qint64 category, const QString& startArgs,
                   const QString& url, bool load, qint64 sort) {
    return {{u"id"_s, id},
            {u"name"_s, name},
            {u"start_args"_s, startArgs},
            {u"config_args"_s, QString()},
            {u"request_url"_s, url},
            {u"icon_url"_s, QString()},
            {u"position_id"_s, position},
            {u"category_id"_s, category},
            {u"desc"_s, name},
            {u"load"_s, load ? 1 : 0},
            {u"sort"_s, sort}};
}

// The plugin service's list: the chat plugins of every kind, in an order of
// their own, one hidden, and a work-centre plugin.
QByteArray pluginList(const QString& base) {
    const QJsonArray list{
        plugin(41, u"订单"_s, 2, 1, u"customerOrder"_s, QString(), true, 3),
        plugin(42, u"备注"_s, 2, 1, u"customerRemark"_s, QString(), true, 1),
        plugin(43, u"查询"_s, 2, 3, u"cpin,skuId,orderId"_s, base + u"/web/plugin?from=chat"_s, true, 2),
        plugin(44, u"隐藏"_s, 2, 3, u"cpin"_s, base + u"/web/plugin"_s, false, 0),
        plugin(45, u"工作台"_s, 1, 3, u"cpin"_s, base + u"/web/plugin"_s, true, 0),
        plugin(46, u"公告"_s, 2, 2, u"app{ios:qwtest://open}"_s, QString(), true, 4),
        plugin(47, u"数据"_s, 2, 6, u"refund"_s, QString(), true, 5),
        plugin(48, u"未知"_s, 2, 1, u"customerFoo"_s, QString(), true, 6),
        plugin(49, u"商品"_s, 2, 1, u"recommendProduct"_s, QString(), true, 7),
        plugin(50, u"邀评"_s, 2, 1, u"customerVisit"_s, QString(), true, 8),
        plugin(51, u"网页"_s, 2, 5, QString(), base + u"/web/plugin"_s, true, 9),
    };
    return QJsonDocument(QJsonObject{{u"code"_s, u"1"_s}, {u"msg"_s, u"成功"_s}, {u"data"_s, list}})
        .toJson(QJsonDocument::Compact);
}

class ChatPluginTest : public testsupport::ScreenFixture {
protected:
    static void SetUpTestSuite() {
        // The platform first: it places the settings in the test's own folder.
        platform();
        platform().services.setReply(u"/pluginapi/getList"_s, pluginList(base()));
    }

    void SetUp() override {
        ScreenFixture::SetUp();
        UserDefaults::standardUserDefaults().setBool(u"teachChat"_s, true);
        // Each test starts from the service's list, without earlier choices.
        ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) { w.removeWhere<PluginDB>({}); }));
        bool done = false;
        ChatLogic::shared()->getPlugin(true, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] {
            return done && agentStore()->main().findFirst(&PluginDB::pluginId, qint64(51)).has_value();
        }));
    }

    void TearDown() override {
        while (PopupMenu* menu = shownMenu()) {
            menu->close();
        }
        if (FullScreenInputView::sharedFullScreenInputView()->isShown()) {
            FullScreenInputView::sharedFullScreenInputView()->btnCancell();
        }
        advance(2500); // lets the toasts go
        if (NavigationController* nav = AppShell::shared()->getCurrentNavController()) {
            nav->popToRootViewControllerAnimated(false);
        }
        advance(1000);
        ScreenFixture::TearDown();
    }

    static QString base() { return platform().services.baseUrl(); }

    static bool settled() {
        return advanceUntil([] {
            NavigationController* nav = topScreen() ? topScreen()->navigationController() : nullptr;
            return !nav || !nav->isTransitioning();
        });
    }

    // The customer's row in the agent's store, once the customer has written.
    static std::optional<UserDB> partnerOf(CustomerSimulator& customer) {
        static qint64 mid = 770000;
        customer.write(++mid, u"text"_s, CustomerSimulator::exampleContent(u"text"_s));
        const QString key = LogicManager::getAppPin(customer.pin(), kCustomerApp);
        EXPECT_TRUE(waitUntil([&] { return agentStore()->main().findFirst(&UserDB::pin, key).has_value(); }));
        return agentStore()->main().findFirst(&UserDB::pin, key);
    }

    // Opens the chat with the customer as the conversation list does.
    ChatViewController* openChat(CustomerSimulator& with) {
        const auto user = partnerOf(with);
        if (!user) {
            return nullptr;
        }
        ViewController* screen = Storyboard::instantiate(u"Main"_s, u"chatController"_s);
        auto* chat = dynamic_cast<ChatViewController*>(screen);
        EXPECT_TRUE(chat);
        if (!chat) {
            return nullptr;
        }
        chat->setUserModel(*user);
        AppShell::shared()->currentNavPush(screen);
        EXPECT_TRUE(advanceUntil([&] { return topScreen() == screen && chat->isAppeared(); }));
        settled();
        drain();
        return chat;
    }
    ChatViewController* openChat() { return openChat(customer); }

    static PopupMenu* shownMenu() { return find<PopupMenu>(u"pluginMenu"_s); }

    static QStringList titles(PopupMenu* menu) {
        QStringList texts;
        for (int i = 0; menu && menu->itemButton(i); ++i) {
            texts << menu->itemButton(i)->text();
        }
        return texts;
    }

    // Opens the menu with the button and taps its item with this title.
    static void choose(ChatViewController* chat, const QString& title) {
        click(chat->pluginBtn());
        advance(300);
        PopupMenu* menu = shownMenu();
        ASSERT_TRUE(menu);
        const int index = int(titles(menu).indexOf(title));
        ASSERT_GE(index, 0) << title.toStdString();
        click(menu->itemButton(index));
        settled();
    }

    // The card of a goods link or order in the partner's conversation, with its own date.
    static void addCard(const UserDB& partner, const QString& pid, const QString& order,
                        const QDateTime& cardDate, const QDateTime& messageDate) {
        ASSERT_TRUE(agentStore()->write([&](store::WriteContext& w) {
            MessageDB message;
            message.showOwner = store::Ref<UserDB>(partner.id);
            message.sender = store::Ref<UserDB>(partner.id);
            message.msgContent = pid.isEmpty() ? order : pid;
            message.msgDate = messageDate;
            message.msgReady = false;
            message.subMsgId = 1;
            w.insert(message);
            MessageExtendInfoDB card;
            card.owerMsg = store::refTo(message);
            card.isChatInfo = true;
            card.msgPId = pid;
            card.msgOrder = order;
            card.msgDate = cardDate;
            w.insert(card);
        }));
    }

    // The address the pushed web page was given, and the target inside its jump address.
    static QString webPageAddress() {
        auto* page = qobject_cast<WebController*>(topScreen());
        return page ? page->url() : QString();
    }
    static QString jumpTarget(const QString& jump) {
        return QUrlQuery(QUrl(jump)).queryItemValue(u"url"_s, QUrl::FullyDecoded);
    }
};

TEST_F(ChatPluginTest, TheMenuListsTheShownChatPluginsInSortOrderAboveTheButton) {
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    QPushButton* button = chat->pluginBtn();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    // At rest its top is 80 points above the bar's, at the right edge.
    EXPECT_EQ(button->geometry(), QRect(chat->width() - 40, chat->height() - 44 - 80, 40, 40));
    EXPECT_EQ(chat->inputBar()->y() - button->y(), 80);

    // With the bar at rest the menu opens at once, upwards from the button.
    click(button);
    PopupMenu* menu = shownMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu).join(u'|').toStdString(), "备注|查询|订单|公告|数据|未知|商品|邀评|网页");
    const QRect panel(menu->panel()->mapTo(window(), QPoint()), menu->panel()->size());
    const QRect anchor(button->mapTo(window(), QPoint()), button->size());
    EXPECT_LE(panel.bottom(), anchor.top());
    EXPECT_EQ(panel.width(), 80);
    EXPECT_EQ(panel.height(), 9 * 36);
    EXPECT_GE(panel.right(), anchor.left());
    EXPECT_FALSE(screenshot(u"chat-plugin-menu.png"_s).isEmpty());

    // A tap beside it closes it, and nothing opens.
    click(menu, QPoint(10, 200));
    advance(300);
    EXPECT_FALSE(shownMenu());
    EXPECT_EQ(topScreen(), chat);
    EXPECT_FALSE(screenshot(u"chat-plugin-button.png"_s).isEmpty());
}

TEST_F(ChatPluginTest, TheButtonFollowsTheBarAndWithTheKeyboardUpTheMenuWaitsForItToGoDown) {
    // Room kept for a phone's keyboard (a desktop keeps none by default), so that the bar rises.
    UserDefaults::standardUserDefaults().setObject(u"KeyboardHeight"_s, 216);
    struct Restore {
        ~Restore() { UserDefaults::standardUserDefaults().removeObjectForKey(u"KeyboardHeight"_s); }
    } restore;
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    QPushButton* button = chat->pluginBtn();
    const int restY = chat->height() - 44 - 80;

    typeText(chat->textInput(), u"稍等"_s);
    ASSERT_EQ(chat->inputBar()->currentInputMode(), InputBarState::Keyboard);
    EXPECT_LT(button->y(), restY);
    EXPECT_EQ(chat->inputBar()->y() - button->y(), 80);

    // The tap puts the keyboard away at once; the menu follows 0.3 s later, at the resting place.
    click(button);
    EXPECT_EQ(chat->inputBar()->currentInputMode(), InputBarState::None);
    EXPECT_EQ(button->y(), restY);
    EXPECT_FALSE(shownMenu());
    advance(250);
    EXPECT_FALSE(shownMenu());
    ASSERT_TRUE(advanceUntil([] { return shownMenu() != nullptr; }, 200));
    const QRect panel(shownMenu()->panel()->mapTo(window(), QPoint()), shownMenu()->panel()->size());
    EXPECT_LE(panel.bottom(), button->mapTo(window(), QPoint()).y());
    // The typed text stays.
    EXPECT_EQ(chat->textInput()->toPlainText(), u"稍等"_s);
}

TEST_F(ChatPluginTest, WithNoChatPluginShownTheOnlyItemOpensTheChatPluginManager) {
    // The agent has hidden every chat plugin in the manager.
    ASSERT_TRUE(agentStore()->write([](store::WriteContext& w) {
        w.updateWhere<PluginDB>(store::key(&PluginDB::position_id) == qint64(2),
                                {store::assign(&PluginDB::load, std::optional<bool>(false))});
    }));
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    click(chat->pluginBtn());
    ASSERT_TRUE(shownMenu());
    EXPECT_EQ(titles(shownMenu()).join(u'|').toStdString(), "添加插件");

    click(shownMenu()->itemButton(0));
    settled();
    auto* manager = qobject_cast<PlugManageViewController*>(topScreen());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->position_id, 2);
    EXPECT_EQ(manager->title(), u"聊天插件"_s);
    EXPECT_FALSE(shownMenu());
}

TEST_F(ChatPluginTest, BuiltInPluginsStartTheInputBarsFunctions) {
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    struct Screen {
        QString item;
        QString identifier;
    };
    for (const Screen& s :
         {Screen{u"订单"_s, u"UserOrderListVC"_s}, Screen{u"商品"_s, u"RecommendationGoods"_s}}) {
        std::unique_ptr<ViewController> expected(Storyboard::instantiate(u"Main"_s, s.identifier));
        ASSERT_TRUE(expected) << s.identifier.toStdString();
        choose(chat, s.item);
        ASSERT_NE(topScreen(), chat) << s.item.toStdString();
        EXPECT_STREQ(topScreen()->metaObject()->className(), expected->metaObject()->className());
        chat->navigationController()->popToViewController(chat, false);
        settled();
        ASSERT_EQ(topScreen(), chat);
    }

    struct Dialog {
        QString item;
        QString title;
    };
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    for (const Dialog& d : {Dialog{u"备注"_s, u"备注"_s}, Dialog{u"邀评"_s, u"邀评语"_s}}) {
        choose(chat, d.item);
        // The remark is read from the platform first.
        ASSERT_TRUE(waitUntil([&] { return dialog->isShown(); })) << d.item.toStdString();
        EXPECT_EQ(dialog->title->text(), d.title);
        dialog->btnCancell();
        advance(500);
    }

    // An unknown built-in name does nothing.
    choose(chat, u"未知"_s);
    advance(500);
    EXPECT_EQ(topScreen(), chat);
    EXPECT_FALSE(dialog->isShown());
}

TEST_F(ChatPluginTest, PluginsNotMeantForTheChatAreIgnored) {
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    // In the menu by position, refused by category: an app plugin and a data plugin.
    for (const QString& item : {u"公告"_s, u"数据"_s}) {
        choose(chat, item);
        advance(500);
        EXPECT_EQ(topScreen(), chat) << item.toStdString();
    }
    // Not in the menu: a work-centre web plugin, a plugin the store no longer has.
    for (qint64 id : {45, 999}) {
        chat->tapPluginItem(id);
        settled();
        EXPECT_EQ(topScreen(), chat) << id;
    }
}

TEST_F(ChatPluginTest, AWebPluginGetsTheEscapedPinAndTheNewestProductAndOrderByCardDate) {
    // A pin with characters that may not stand in an address as they are.
    CustomerSimulator odd(platform().messageServer, u"买家 a&b=c"_s, kCustomerApp,
                          testsupport::WholePlatform::kDemoPin);
    ChatViewController* chat = openChat(odd);
    ASSERT_TRUE(chat);
    const UserDB partner = *chat->userModel();
    const QDateTime t0 = QDateTime::currentDateTime().addDays(-1);
    // The newest cards by card date are not those of the newest messages.
    addCard(partner, u"100001"_s, QString(), t0.addSecs(50), t0.addSecs(10));
    addCard(partner, u"100002"_s, QString(), t0.addSecs(20), t0.addSecs(60));
    addCard(partner, QString(), u"order-7"_s, t0.addSecs(40), t0.addSecs(5));
    addCard(partner, QString(), u"order-8"_s, t0.addSecs(30), t0.addSecs(70));
    addCard(partner, u""_s, QString(), t0.addSecs(90),
            t0.addSecs(90)); // an empty goods id counts for nothing
    // Another customer's newer cards stay his.
    const auto other = partnerOf(customer);
    ASSERT_TRUE(other);
    addCard(*other, u"999999"_s, u"order-9"_s, t0.addSecs(99), t0.addSecs(99));

    platform().web.clearJumps();
    choose(chat, u"查询"_s);
    const QString jump = webPageAddress();
    ASSERT_FALSE(jump.isEmpty());
    EXPECT_EQ(
        jumpTarget(jump),
        base() + u"/web/plugin?from=chat&cpin=%E4%B9%B0%E5%AE%B6%20a%26b%3Dc&skuId=100001&orderId=order-7"_s);
    EXPECT_EQ(QUrlQuery(QUrl(jump)).queryItemValue(u"pin"_s), testsupport::WholePlatform::kDemoPin);

    // The plugin's page receives the values whole: it shows its query as its title.
    auto* page = qobject_cast<WebController*>(topScreen());
    ASSERT_TRUE(waitUntil([&] { return page->title().startsWith(u"from=chat"_s); }, 20000));
    const QUrlQuery received(page->title());
    EXPECT_EQ(received.queryItemValue(u"cpin"_s, QUrl::FullyDecoded), u"买家 a&b=c"_s);
    EXPECT_EQ(received.queryItemValue(u"skuId"_s), u"100001"_s);
    EXPECT_EQ(received.queryItemValue(u"orderId"_s), u"order-7"_s);
    EXPECT_EQ(platform().web.jumps().size(), 1);
}

TEST_F(ChatPluginTest, WithoutCardsAWebPluginGetsOnlyTheCpinAndWithoutParametersItsAddressAsItIs) {
    ChatViewController* chat = openChat();
    ASSERT_TRUE(chat);
    struct Case {
        QString item;
        QString target;
    };
    const Case cases[] = {
        {u"查询"_s, base() + u"/web/plugin?from=chat&cpin="_s + customer.pin()},
        {u"网页"_s, base() + u"/web/plugin"_s},
    };
    for (const Case& c : cases) {
        choose(chat, c.item);
        EXPECT_EQ(jumpTarget(webPageAddress()), c.target) << c.item.toStdString();
        chat->navigationController()->popToViewController(chat, false);
        settled();
        ASSERT_EQ(topScreen(), chat);
    }
}

} // namespace
