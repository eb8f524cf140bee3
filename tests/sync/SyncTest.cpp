/*
 * Runs the client's sync operations against a message server and HTTP services on loopback and
 * checks the rows they leave in the agent's store. A typical test sets a reply or pushes a
 * message, starts the client's operation, waits for its effect, and then reads the store or the
 * server's record of received requests. Where nothing should change, the test waits for the
 * request to arrive and drains the queues before it looks. Some tests call a receiving method
 * directly and read the result at once. The fixture signs the agent in before each test and ends
 * the session after it.
 */
#include "DemoShop.h"
#include "DemoSync.h"
#include "HttpServices.h"
#include "LoopbackPlatform.h"
#include "MessageServer.h"

#include "DBModel/PluginDB.h"
#include "DBModel/RecommendationGoodsDB.h"
#include "DBModel/ShopDB.h"
#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/MessageHandlers.h"
#include "LogicManager/Session.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/store/Store.h"
#include "protocol/MessageModel.h"
#include "protocol/MessageModelDispatcher.h"
#include "protocol/NoticeBodies.h"
#include "protocol/TransferBodies.h"
#include "testmain/RequestFacts.h"
#include "testmain/TestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

// The store, the session facts and the server account share this pin, so that the sign-in belongs
// to the store that is open.
const QString kAgent = QStringLiteral("waiter01");

// The sync operations against the local message server and HTTP services,
// with the agent's store in a temporary folder.
class SyncTest : public ::testing::Test {
protected:
    // The order matters: the HTTP services listen before their base URL goes into the facts, and
    // the account and demo data are in place before the agent signs in. The filter words live in
    // the shared manager and outlast a test, so they are cleared here; otherwise a wait for
    // non-empty words could be met by those of an earlier test.
    void SetUp() override {
        ASSERT_TRUE(agent_.store);
        LogicManager::sharedLogicManager().setFilterWords({});
        ASSERT_TRUE(services_.listen());
        facts_.setAllServers(services_.baseUrl());
        facts_.set([&](SessionFacts& f) {
            f.pin = kAgent;
            f.aid = QStringLiteral("aid-1");
        });
        server_.addAccount(kAgent, "pw-123");
        DemoShop::install(server_);
        DemoSync::install(server_);
        ASSERT_TRUE(server_.listen());
        ASSERT_EQ(testsupport::signInSession(server_, kAgent, "pw-123"), QString());
    }

    // GoogleTest calls this before it destroys the fixture, so the session ends while the servers,
    // the handlers and the store still exist.
    void TearDown() override { EXPECT_TRUE(testsupport::endSession()); }

    // The notice-type request as the steps after sign-in send it.
    void syncNoticeTypes() {
        LogicManager& manager = LogicManager::sharedLogicManager();
        // Shared with the reply, which may come after this has stopped waiting.
        const auto answered = std::make_shared<bool>(false);
        manager.getSystemMessageType(
            manager.getCurrentShop().systemGroupVer.value_or(QString()),
            [answered](const std::shared_ptr<MessageModel>& reply) {
                *answered = true;
                // The flag is set before the body is checked, so a reply without a usable body
                // fails here and doesn't also use up the wait below. The assertion leaves only
                // this callback.
                const auto body = reply ? reply->body<GetSysMsgType_Down>() : nullptr;
                ASSERT_TRUE(body);
                // Only isLastVersion 0 brings a table to store; with another value the stored
                // groups and version are left alone.
                if (body->isLastVersion.toInteger() == 0) {
                    ChatLogic::shared()->dealNewVersonSysMsgType(body->data, body->dataVersion);
                }
            });
        // A wait that runs out marks the test as failed but returns only from this helper, so the
        // calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return *answered; }));
    }

    // Returns once the client reports the fetch finished. That report has to come for an empty
    // list too, because some tests wait here after setting such a reply.
    void fetchPlugins() {
        const auto finished = std::make_shared<bool>(false);
        ChatLogic::shared()->getPlugin(false, [finished] { *finished = true; });
        ASSERT_TRUE(waitUntil([&] { return *finished; }));
    }

    std::optional<PluginDB> plugin(qint64 id) const {
        return agent_.store->main().findFirst(&PluginDB::pluginId, id);
    }

    std::optional<SystemMessageGroupDB> group(qint64 type) const {
        return agent_.store->main().findFirst(&SystemMessageGroupDB::goupType, type);
    }

    // The pins come back sorted, so tests can compare whole lists without relying on the order of
    // the rows. They are store keys: the server's pin in lower case behind the prefix black, so
    // NewGuy is found as blacknewguy.
    QStringList blackPins() const {
        QStringList pins;
        for (const auto& user : agent_.store->main().fetch<UserDB>(store::key(&UserDB::isBlack) == true)) {
            pins.append(user.pin.value_or(QString()));
        }
        pins.sort();
        return pins;
    }

    // Members are built in the order they are declared and destroyed in reverse. This one stays
    // first: the initialiser of facts_ dereferences the current session, which must exist by then,
    // and the store must outlive the handlers that write to it.
    testsupport::AgentStore agent_{kAgent};
    // Registered once the store is open, gone before it closes.
    testsupport::RegisteredHandlers handlers_{
        {"single_notice", process_single_notice},
        {"vender_order_msg", process_vender_order_msg},
        {"unified_notice_message", process_unified_notice_message},
        {"all_black_list", process_all_black_list},
    };

    HttpServices services_;
    // The facts of the agent's session, which its requests carry.
    testsupport::RequestFacts facts_{CurrentSession::current()->facts()};
    MessageServer server_;
};

TEST_F(SyncTest, StepsAfterSignInFillTheStore) {
    fetchPlugins();
    // This call takes no callback, so the test later waits for the words themselves to appear. The
    // plugin and notice-type helpers do their own waiting.
    ChatLogic::shared()->getFilter();
    syncNoticeTypes();
    server_.push(DemoSync::blacklistPush(DemoSync::blacklist()));

    ASSERT_TRUE(waitUntil([&] { return !LogicManager::sharedLogicManager().filterWords().isEmpty(); }));
    EXPECT_EQ(LogicManager::sharedLogicManager().filterWords(), (QStringList{"加微信", "私下交易"}))
        << "the empty word is skipped";

    // The demo shop's seventeen plugins, as the list names them.
    EXPECT_EQ(agent_.store->main().count<PluginDB>(), 17);
    ASSERT_TRUE(plugin(14));
    EXPECT_EQ(plugin(14)->load, false) << "a plugin the list hides stays hidden";
    EXPECT_EQ(plugin(14)->sort, 4);
    ASSERT_TRUE(plugin(26));
    EXPECT_EQ(plugin(26)->request_url, services_.baseUrl() + QStringLiteral("/demo/notice.html"));
    ASSERT_TRUE(plugin(31));
    EXPECT_EQ(plugin(31)->position_id, 2);

    EXPECT_EQ(agent_.store->main().count<SystemMessageGroupDB>(), 3);
    // A group created from the table starts with playBeen true and nothing unread. Its sortId
    // counts from zero, so type 1 gets 0 and type 3 gets 2.
    for (qint64 type : {1, 2, 3}) {
        ASSERT_TRUE(group(type)) << type;
        EXPECT_EQ(group(type)->sortId, type - 1);
        EXPECT_EQ(group(type)->playBeen, true);
        EXPECT_EQ(group(type)->unreadNumber, 0);
    }
    EXPECT_EQ(group(2)->msgName, QStringLiteral("订单消息"));
    EXPECT_EQ(LogicManager::sharedLogicManager().getCurrentShop().systemGroupVer,
              QLatin1String(DemoSync::kNoticeTypesVersion));

    // The push has no reply to wait for, so the number of listed users tells when it has been
    // stored.
    ASSERT_TRUE(waitUntil([&] { return blackPins().size() == 2; }));
    EXPECT_EQ(blackPins(), (QStringList{"blackrude02", "blackspammer01"}));
    EXPECT_EQ(agent_.store->main().findFirst(&UserDB::pin, QStringLiteral("blackspammer01"))->nick,
              QStringLiteral("广告号"));

    // The next sign-in names the stored version, and the table stays as it is.
    syncNoticeTypes();
    // The test has sent this request twice by now, and last() picks the one sent after the version
    // was stored.
    EXPECT_EQ(server_.received("get_new_notice_type")
                  .last()
                  .value("body")
                  .toObject()
                  .value("dataVersion")
                  .toString(),
              QLatin1String(DemoSync::kNoticeTypesVersion));
    EXPECT_EQ(agent_.store->main().count<SystemMessageGroupDB>(), 3);
}

TEST_F(SyncTest, NewTableKeepsListedGroupsAndDropsTheOthers) {
    EXPECT_TRUE(agent_.store->write([&](store::WriteContext& w) {
        // Type 1 is in the server's table and type 9 is not. Both rows get values a new group
        // wouldn't have, playBeen false and 4 unread, so the checks can tell a kept group from one
        // that was deleted and made again.
        for (qint64 type : {1, 9}) {
            SystemMessageGroupDB group;
            group.goupType = type;
            group.playBeen = false;
            group.unreadNumber = 4;
            w.insert(group);
        }
    }));
    syncNoticeTypes();
    EXPECT_FALSE(group(9)) << "a type the table no longer lists loses its group";
    EXPECT_EQ(group(1)->playBeen, false);
    EXPECT_EQ(group(1)->unreadNumber, 4);
    EXPECT_EQ(group(1)->msgName, QStringLiteral("店铺公告"));
    EXPECT_EQ(group(2)->playBeen, true);
    EXPECT_EQ(group(3)->sortId, 2);
}

TEST_F(SyncTest, NoticeOfEachKindLandsInItsGroupAndIsAcknowledged) {
    syncNoticeTypes();
    // Ids 901, 902 and 903 go to types 1, 2 and 3, and 902 is sent again at the end.
    server_.push(DemoShop::singleNotice(901, QStringLiteral("活动"), QStringLiteral("周末满减"), 1));
    server_.push(DemoShop::orderMessage(902, QStringLiteral("订单已发货"), 2));
    server_.push(DemoShop::unifiedNotice(903, QStringLiteral("平台"), QStringLiteral("规则更新"), 3));
    server_.push(DemoShop::orderMessage(902, QStringLiteral("订单已发货"), 2));
    // Three acknowledgements can be in before the repeated 902 has been dealt with. Draining the
    // queues and counting again is what would show a fourth.
    ASSERT_TRUE(waitUntil([&] { return server_.received("msg_receive_ack").size() == 3; }));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(server_.received("msg_receive_ack").size(), 3)
        << "the order message delivered twice is acknowledged once";
    EXPECT_EQ(agent_.store->main().count<SystemMessageDB>(), 3);
    for (const auto& [type, mid] : {std::pair<qint64, qint64>{1, 901}, {2, 902}, {3, 903}}) {
        const auto stored = group(type);
        ASSERT_TRUE(stored) << type;
        // The unread number also guards against the repeat: had 902 been counted twice, group 2
        // would show 2 here.
        EXPECT_EQ(stored->unreadNumber, 1) << type;
        // lastMsg refers to a stored message row, so it is looked up in the store before its id is
        // compared.
        const auto last = agent_.store->main().get(stored->lastMsg);
        ASSERT_TRUE(last) << type;
        EXPECT_EQ(last->msgIdLL, mid);
    }
    EXPECT_EQ(agent_.store->main().count<SystemMessageGroupDB>(), 3) << "every notice found its listed group";
}

// Wraps a list in the reply the client expects, with the code as text. An empty list still gives a
// data field holding an empty array, which is a different case from a reply with no data field at
// all.
QByteArray pluginReply(const QJsonArray& plugins) {
    return QJsonDocument(QJsonObject{{"code", "1"}, {"data", plugins}}).toJson(QJsonDocument::Compact);
}

// Four numbers of the same type follow the name, so the compiler won't notice a swap: they are
// position, category, load and sort. For example, 2, 2, 0, 3 is position 2, category 2, hidden,
// sort 3. The one url fills both the request and the icon address, and the name doubles as the
// description.
QJsonObject pluginObject(qint64 id, const QString& name, qint64 position, qint64 category, qint64 load,
                         qint64 sort, const QString& url = QStringLiteral("https://plugin.example/p")) {
    return QJsonObject{{"id", id},     {"name", name}, {"position_id", position}, {"category_id", category},
                       {"load", load}, {"sort", sort}, {"request_url", url},      {"icon_url", url},
                       {"desc", name}};
}

TEST_F(SyncTest, AgentArrangementSurvivesAServerUpdate) {
    services_.setReply(
        QStringLiteral("/pluginapi/getList"),
        pluginReply({pluginObject(1, "今日咨询", 1, 1, 1, 1), pluginObject(2, "今日订单", 1, 1, 1, 2),
                     pluginObject(3, "店铺公告", 2, 2, 0, 3), pluginObject(4, "客户备注", 3, 3, 1, 4)}));
    fetchPlugins();
    ASSERT_EQ(agent_.store->main().count<PluginDB>(), 4);
    // The agent hides the first plugin and moves it down.
    EXPECT_TRUE(agent_.store->write([&](store::WriteContext& w) {
        // Both values are moved away from what the server sends for this plugin, load 1 and sort
        // 1, so the checks after the second fetch show whose values were kept.
        auto first = w.findFirst(&PluginDB::pluginId, qint64(1));
        first->load = false;
        first->sort = 7;
        w.update(*first);
    }));

    services_.setReply(
        QStringLiteral("/pluginapi/getList"),
        pluginReply({pluginObject(1, "今日咨询v2", 1, 1, 1, 1),
                     pluginObject(2, "今日订单", 2, 1, 1, 2), // moved to the chat screen
                     pluginObject(4, "客户备注", 3, 3, 1, 4, "javascript:alert(1)"),
                     pluginObject(5, "新品", 1, 1, 1, 0), pluginObject(6, "隐藏", 1, 1, 0, 0)}));
    fetchPlugins();
    // Four plugins were stored; the new list drops 3 and adds 5 and 6, which makes five.
    ASSERT_TRUE(waitUntil([&] { return agent_.store->main().count<PluginDB>() == 5; }));
    EXPECT_FALSE(plugin(3)) << "a plugin missing from the list is deleted";
    EXPECT_EQ(plugin(1)->name, QStringLiteral("今日咨询v2"));
    EXPECT_EQ(plugin(1)->load, false);
    EXPECT_EQ(plugin(1)->sort, 7);
    EXPECT_EQ(plugin(4)->request_url, QString()) << "only web addresses are kept";
    // New and moved plugins in id order: shown ones after the highest sort, hidden before the lowest.
    EXPECT_EQ(plugin(2)->position_id, 2);
    // After the agent's change the sorts are 7, 2, 3 and 4 for plugins 1 to 4. Plugin 3 is deleted
    // and plugin 2 has moved, so only 7 and 4 count as settled. The shown plugins 2 and 5 follow
    // the highest and get 8 and 9; the hidden plugin 6 goes before the lowest and gets 3.
    EXPECT_EQ(plugin(2)->sort, 8);
    EXPECT_EQ(plugin(5)->sort, 9);
    EXPECT_EQ(plugin(6)->sort, 3);
    EXPECT_EQ(plugin(6)->load, false);

    // Neither form of an empty answer may be read as a request to delete everything: the five
    // stored plugins stay.
    for (const QByteArray& empty : {pluginReply({}), QByteArray(R"({"code":"1"})")}) {
        services_.setReply(QStringLiteral("/pluginapi/getList"), empty);
        fetchPlugins();
        EXPECT_EQ(agent_.store->main().count<PluginDB>(), 5) << empty.constData();
    }
}

TEST_F(SyncTest, DuplicateStoredPluginsCollapseToOne) {
    EXPECT_TRUE(agent_.store->write([&](store::WriteContext& w) {
        // The store accepts two rows with the same pluginId, so it is the merge that has to keep
        // them unique. The list names plugin 1 once, and exactly one row must remain, neither two
        // nor none.
        for (int i = 0; i < 2; ++i) {
            PluginDB copy;
            copy.pluginId = 1;
            copy.position_id = 1;
            copy.category_id = 1;
            copy.sort = 1;
            copy.load = true;
            w.insert(copy);
        }
    }));
    services_.setReply(QStringLiteral("/pluginapi/getList"), pluginReply({pluginObject(1, "a", 1, 1, 1, 1)}));
    fetchPlugins();
    EXPECT_EQ(agent_.store->main().count<PluginDB>(), 1);
}

TEST_F(SyncTest, BlacklistChangeRoundTrips) {
    server_.push(DemoSync::blacklistPush(DemoSync::blacklist()));
    ASSERT_TRUE(waitUntil([&] { return blackPins().size() == 2; }));

    // The customer carries two forms of its name: pin is the store key, with the app in front and
    // in lower case, while rawPin is the name as the platform spells it. The request has to carry
    // the second.
    UserDB customer;
    customer.pin = QStringLiteral("waimainewguy");
    customer.rawPin = QStringLiteral("NewGuy");
    customer.appID = QStringLiteral("waimai");
    customer.nick = QStringLiteral("新来的");
    // The reply and the new list come in either order; the reply may come after this test when the wait
    // runs out, so it lands in what it shares.
    const auto answer = std::make_shared<std::shared_ptr<MessageModel>>();
    CurrentSession::current()->requests().addBlackUser(
        customer, [answer](const std::shared_ptr<MessageModel>& reply) { *answer = reply; });
    // Waiting for both the third row and the reply covers either order of arrival.
    ASSERT_TRUE(waitUntil([&] { return blackPins().size() == 3 && *answer; }));
    const QJsonObject sent = server_.received("push_into_blacklist").first().value("body").toObject();
    EXPECT_EQ(sent.value("pin").toString(), QStringLiteral("NewGuy")) << "the raw pin, not the key";
    EXPECT_EQ(sent.value("app").toString(), QStringLiteral("waimai"));
    EXPECT_EQ(blackPins(), (QStringList{"blacknewguy", "blackrude02", "blackspammer01"}));

    // A shorter list from the server replaces the stored one.
    server_.push(DemoSync::blacklistPush({DemoSync::blacklist().at(1)}));
    // Entry 1 of the demo list is rude02, so the other two users must no longer be marked.
    // blackPins() reads only marked users, so this says nothing about whether their rows remain.
    ASSERT_TRUE(waitUntil([&] { return blackPins().size() == 1; }));
    EXPECT_EQ(blackPins(), QStringList{"blackrude02"});
}

TEST_F(SyncTest, BlacklistKeepsStoredRowsAndOneRowPerPin) {
    // A customer the agent took off the list keeps its row; the server lists it again, far down a long
    // list, and lists another pin twice in two letter cases.
    UserDB earlier;
    earlier.pin = QStringLiteral("blackcustomer0700");
    earlier.rawPin = QStringLiteral("customer0700");
    earlier.appID = QStringLiteral("black");
    earlier.headImg = QStringLiteral("https://img.example/700.png");
    earlier.isBlack = false;
    // The insert works on the captured variable itself, so the id compared further down belongs to
    // this row.
    EXPECT_TRUE(agent_.store->write([&](store::WriteContext& w) { w.insert(earlier); }));
    QJsonArray list;
    // The number is padded to four digits, so 3 gives Customer0003 and 700 gives Customer0700,
    // which matches the row stored above once it is in lower case. With the extra CUSTOMER0003 the
    // list has 1201 entries but only 1200 different pins.
    for (int i = 0; i < 1200; ++i) {
        list.append(QJsonObject{{"pin", QStringLiteral("Customer%1").arg(i, 4, 10, QLatin1Char('0'))},
                                {"nick", ""},
                                {"appId", "waimai"}});
    }
    list.append(QJsonObject{{"pin", "CUSTOMER0003"}, {"nick", "again"}, {"appId", "waimai"}});

    // The list is handed over directly, without the server, and the store is read straight
    // afterwards. The rows must therefore be written before this call returns.
    ChatLogic::shared()->receiveBlackList(list);

    EXPECT_EQ(blackPins().size(), 1200);
    const auto kept = agent_.store->main().findFirst(&UserDB::pin, QStringLiteral("blackcustomer0700"));
    ASSERT_TRUE(kept);
    // The same id and the picture, which the list doesn't send, show that the old row was updated
    // and not replaced by a new one.
    EXPECT_EQ(kept->id, earlier.id);
    EXPECT_EQ(kept->headImg, earlier.headImg);
    EXPECT_EQ(kept->isBlack, true);
    // The list spells this pin Customer0700, but the name taken from it is in lower case.
    EXPECT_EQ(kept->nick, QStringLiteral("customer0700")) << "an empty nick names the user by the pin";
    const auto twice =
        agent_.store->main().fetch<UserDB>(store::key(&UserDB::pin) == QStringLiteral("blackcustomer0003"));
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice.front().nick, QStringLiteral("again")) << "the later entry wins";
}

TEST_F(SyncTest, TransfersReachThePlatformAndTheirAnswersComeBack) {
    std::shared_ptr<MessageModel> toMate;
    std::shared_ptr<MessageModel> toGroup;
    // Both transfers are under way at the same time, and each reply has to reach the callback of
    // its own request.
    CurrentSession::current()->requests().chatTranserMate(
        "cust01", "waimai", "after01", "下班了",
        [&](const std::shared_ptr<MessageModel>& reply) { toMate = reply; });
    CurrentSession::current()->requests().chatTranserGroup(
        "cust02", "waimai", 20, "转售后",
        [&](const std::shared_ptr<MessageModel>& reply) { toGroup = reply; });
    ASSERT_TRUE(waitUntil([&] { return toMate && toGroup; }));
    // Both are answered as transfer results, which the chat screen judges.
    for (const auto& reply : {toMate, toGroup}) {
        EXPECT_EQ(reply->type, QStringLiteral("chat_transfer_result"));
        ASSERT_TRUE(reply->body<ChatTransferResult>());
        EXPECT_EQ(reply->body<ChatTransferResult>()->code.toInteger(), 1);
    }
    EXPECT_EQ(toMate->body<ChatTransferResult>()->customer, QStringLiteral("cust01"));

    // Requests are recorded under the exact type name the client sent, so the spelling here has to
    // match it letter for letter.
    const QJsonObject mate = server_.received("chat_transfer_partern").first().value("body").toObject();
    EXPECT_EQ(mate.value("customer").toString(), QStringLiteral("cust01"));
    EXPECT_EQ(mate.value("waiter").toString(), QStringLiteral("after01"));
    const QJsonObject group = server_.received("chat_transfer_group").first().value("body").toObject();
    EXPECT_EQ(group.value("customer").toString(), QStringLiteral("cust02"));
    EXPECT_EQ(group.value("groupId").toInteger(), 20);

    UserDB customer;
    // Only the raw pins are set on the two users, so the request can't be built from their store
    // keys.
    customer.rawPin = QStringLiteral("cust03");
    UserDB colleague;
    colleague.rawPin = QStringLiteral("after02");
    CurrentSession::current()->requests().sendTransferUser(customer, colleague, QStringLiteral("换人"));
    // This transfer takes no callback; its arrival at the server is the only thing to wait for.
    ASSERT_TRUE(waitUntil([&] { return server_.received("transfer_user").size() == 1; }));
    // The search covers the text of the whole message, so the check holds whichever field carries
    // the colleague.
    EXPECT_TRUE(QJsonDocument(server_.received("transfer_user").first()).toJson().contains("after02"));
}

TEST_F(SyncTest, RecommendedGoodsAreFetchedLaterAndReplaceTheStoredOnes) {
    EXPECT_TRUE(agent_.store->write([&](store::WriteContext& w) {
        RecommendationGoodsDB old;
        old.sku = QStringLiteral("old");
        w.insert(old);
    }));
    // The shop's recommendations as the server lists them.
    services_.setReply(
        QStringLiteral("/httpApi/customer/api"),
        R"({"code":1,"data":{"dataList":[)"
        R"({"pid":"100001","name":"保温杯","price":"89.00","imgUrl":"http://img.example/1.jpg",)"
        R"("link":"http://item.shop.example/100001.html"},)"
        R"({"pid":"100003","name":"餐具","price":"199.00","imgUrl":"","link":""}]}})");
    // The manual clock has to be in place before the request is made, so that the delay is
    // measured on it and not in real time.
    ManualClock clock;
    Clock::setInstance(&clock);
    CurrentSession::current()->requests().getRecommandPrd();
    // The two steps meet the limit exactly: 14999 ms must not trigger the request, and 1 ms more
    // makes the 15000 at which it is sent.
    clock.advance(14999);
    ASSERT_TRUE(drainQueues());
    EXPECT_TRUE(services_.received(QStringLiteral("/httpApi/customer/api")).isEmpty() &&
                agent_.store->main().findFirst(&RecommendationGoodsDB::sku, QStringLiteral("old")))
        << "nothing is asked before 15 s";
    clock.advance(1);
    // The old row disappearing is the sign that the new goods are in. The result is kept in a
    // variable so that the manual clock can be taken out before the assertion, which might leave
    // the test while the clock is a local about to be destroyed.
    const bool replaced = waitUntil(
        [&] { return !agent_.store->main().findFirst(&RecommendationGoodsDB::sku, QStringLiteral("old")); });
    Clock::setInstance(nullptr);
    ASSERT_TRUE(replaced);
    const auto goods = agent_.store->main().fetch<RecommendationGoodsDB>();
    ASSERT_EQ(goods.size(), 2u);
    for (const auto& row : goods) {
        EXPECT_FALSE(row.sku.value_or(QString()).isEmpty());
        // The second product comes without a link, so an empty one is accepted here beside a web
        // address.
        EXPECT_TRUE(row.link->isEmpty() || row.link->startsWith(QStringLiteral("http")));
    }
}

TEST_F(SyncTest, GoodsRowsReadTheirFieldsSafely) {
    // The rows are passed in directly and read back without a wait, so they have to be stored by
    // the time the call returns.
    CurrentSession::current()->requests().receiveRecommandationGoods(
        {QJsonObject{{"pid", "p1"},
                     {"price", 12.5},
                     {"imgUrl", "https://img.example/1.jpg"},
                     {"link", "javascript:steal()"}},
         QJsonObject{{"pid", "p2"}, {"name", "T恤"}, {"link", "https://shop.example/p2"}}});
    const auto first = agent_.store->main().findFirst(&RecommendationGoodsDB::sku, QStringLiteral("p1"));
    ASSERT_TRUE(first);
    // The price arrives as a JSON number, 12.5, and is stored as text.
    EXPECT_EQ(first->price, QStringLiteral("12.5"));
    EXPECT_EQ(first->name, QString());
    EXPECT_EQ(first->url, QStringLiteral("https://img.example/1.jpg"));
    // The link field is optional, and an unset one would not equal an empty string. A refused
    // address is therefore stored as empty text, not left out.
    EXPECT_EQ(first->link, QString()) << "only web addresses are kept";
    EXPECT_EQ(agent_.store->main().findFirst(&RecommendationGoodsDB::sku, QStringLiteral("p2"))->link,
              QStringLiteral("https://shop.example/p2"));
}

TEST_F(SyncTest, OwnAvatarChangesOnlyWhenTheServerAcknowledgesIt) {
    LogicManager& manager = LogicManager::sharedLogicManager();
    EXPECT_TRUE(agent_.store->write([&](store::WriteContext& w) {
        // The agent's own row may or may not exist yet; findOrCreate covers both before the old
        // picture is set.
        UserDB me = w.findOrCreate(&UserDB::pin, manager.currentAppPin());
        w.set(me, &UserDB::headImg, std::optional<QString>(QStringLiteral("https://img.example/old.jpg")));
    }));
    // Reads the store anew on each call, which lets the wait below see the change.
    auto headImg = [&] {
        return agent_.store->main().findFirst(&UserDB::pin, manager.currentAppPin())->headImg;
    };

    server_.answer(QStringLiteral("set_user_info"), QStringLiteral("failure"), QJsonObject{{"code", 1}});
    CurrentSession::current()->requests().setSelfAvatar(QStringLiteral("https://img.example/refused.jpg"));
    // The request reaching the server doesn't mean its refusal has been handled yet, so the queues
    // are drained before the picture is checked. Without that, the old value could simply mean
    // that the check came too early.
    ASSERT_TRUE(waitUntil([&] { return server_.received("set_user_info").size() == 1; }));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(headImg(), QStringLiteral("https://img.example/old.jpg"));

    // Installing the demo data again replaces the refusal set above with the normal
    // acknowledgement.
    DemoSync::install(server_);
    CurrentSession::current()->requests().setSelfAvatar(QStringLiteral("https://img.example/new.jpg"));
    ASSERT_TRUE(waitUntil([&] { return headImg() == QStringLiteral("https://img.example/new.jpg"); }));
    // The whole profile object is compared, so the request may carry the avatar and no other
    // profile field.
    EXPECT_EQ(server_.received("set_user_info").last().value("body").toObject().value("profile").toObject(),
              (QJsonObject{{"avatar", "https://img.example/new.jpg"}}));
}

TEST_F(SyncTest, FilterReplyOfAnotherKindKeepsTheWords) {
    // A word is stored beforehand so that a refused request which cleared the list would be
    // noticed.
    LogicManager::sharedLogicManager().setFilterWords({QStringLiteral("旧词")});
    server_.answer(QStringLiteral("filter_key_word"), QStringLiteral("failure"), QJsonObject{{"code", 1}});
    ChatLogic::shared()->getFilter();
    // As with the refused avatar, the request is awaited and the queues drained, so the check
    // comes after the failure has been handled.
    ASSERT_TRUE(waitUntil([&] { return server_.received("filter_key_word").size() == 1; }));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(LogicManager::sharedLogicManager().filterWords(), QStringList{"旧词"});
}

TEST_F(SyncTest, ReloadPluginFollowsOnlyAMergeThatChangedTheStore) {
    int reloads = 0;
    // The connection lasts only as long as this object. It is declared after the counter and so
    // destroyed before it, which keeps a later signal from counting into a variable that is gone.
    QObject observer;
    QObject::connect(&Session::announcer(), &SessionAnnouncer::pluginsChanged, &observer, [&] { ++reloads; });
    fetchPlugins();
    // Nothing waits for the signal separately, so it has to arrive by the time the fetch reports
    // that it is finished.
    EXPECT_EQ(reloads, 1);
    services_.setReply(QStringLiteral("/pluginapi/getList"), pluginReply({}));
    fetchPlugins();
    // The empty list changes no rows, so the counter stays at 1.
    EXPECT_EQ(reloads, 1);
}

TEST_F(SyncTest, SmallStoreWriters) {
    // Creates the group of type 0 with its starting values but no message, which is why the
    // message count stays at zero.
    CurrentSession::current()->requests().createOneMessage();
    ASSERT_TRUE(group(0));
    EXPECT_EQ(group(0)->unreadNumber, 0);
    EXPECT_EQ(group(0)->playBeen, true);
    EXPECT_EQ(group(0)->sortId, 0);
    EXPECT_EQ(agent_.store->main().count<SystemMessageDB>(), 0);

    // The status comes as text and the maximum as a number; they are joined as current over
    // maximum, here 3 and 8.
    CurrentSession::current()->requests().updateReviceCount(
        QJsonObject{{"pin", "vu.ruviziafter01"}, {"max", 8}, {"status", "3"}});
    EXPECT_EQ(agent_.store->main().findFirst(&UserDB::pin, QStringLiteral("vu.ruviziafter01"))->maxHandle,
              QStringLiteral("[3/8]"));

    CurrentSession::current()->requests().updateCurrrentShop(QStringLiteral("演示小店"),
                                                             QStringLiteral("10086"), 2, 1);
    // Empty texts and a zero type mean no new value: name, id and type keep what the first call
    // stored, while the level goes from 1 to 3.
    CurrentSession::current()->requests().updateCurrrentShop(QString(), QString(), 0, 3);
    const auto shop = agent_.store->main().first<ShopDB>();
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->shopName, QStringLiteral("演示小店"));
    EXPECT_EQ(shop->shopID, QStringLiteral("10086"));
    EXPECT_EQ(shop->type, 2);
    EXPECT_EQ(shop->level, 3);
}

} // namespace
