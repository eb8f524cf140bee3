/*
 * Runs the client's chat logic and message handlers against a message server held by the test, and
 * checks both the agent's store and what the server gets back. A test starts signed in, then has
 * the client send a request or the server push messages. The work goes through queues, so a test
 * waits with waitUntil for the expected traffic, then calls drainQueues before the final counts.
 * Without the drain, a surplus packet or row could arrive after the check and go unseen.
 */
#include "DemoShop.h"
#include "LoopbackPlatform.h"
#include "MessageServer.h"

#include "DBModel/MessageDB.h"
#include "DBModel/OrgGroupDB.h"
#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/ChatLogic.h"
#include "Facade/LogicManager.h"
#include "LogicManager/MessageHandlers.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "platform/store/Store.h"
#include "protocol/MessageModelDispatcher.h"
#include "testmain/TestSupport.h"

#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kAgent = QStringLiteral("waiter01");

// The built-in chat logic and the handlers against the local message server,
// through the real session and dispatcher.
class LoopbackTest : public ::testing::Test {
protected:
    // The account and the demo shop are in place before the server listens, and it listens before
    // the sign-in that needs it. If an ASSERT fails here, gtest skips the test body but still
    // calls TearDown.
    void SetUp() override {
        ASSERT_TRUE(agent_.store);
        server_.addAccount(kAgent, "pw-123");
        DemoShop::install(server_);
        ASSERT_TRUE(server_.listen());
        ASSERT_EQ(testsupport::signInSession(server_, kAgent, "pw-123"), QString());
    }

    void TearDown() override { EXPECT_TRUE(testsupport::endSession()); }

    testsupport::AgentStore agent_{kAgent};
    // Registered once the store is open, gone before it closes.
    testsupport::RegisteredHandlers handlers_{
        {"org_new", process_org_new},
        {"single_notice", process_single_notice},
        {"vender_order_msg", process_vender_order_msg},
    };

    // Declared last, so it is destroyed first, while the handlers are registered and the store is
    // open.
    MessageServer server_;
};

TEST_F(LoopbackTest, OrganisationRequestStoresTheDemoTree) {
    ChatLogic::shared()->SendOrg();
    ASSERT_TRUE(waitUntil([&] { return agent_.store->main().count<UserDB>() == 4; }));
    const auto requests = server_.received("org_new");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().value("body").toObject().value("param").toInteger(), 1);
    auto night = agent_.store->main().findFirst(&OrgGroupDB::gid, qint64(30));
    ASSERT_TRUE(night);
    EXPECT_EQ(night->level, 3);
    EXPECT_EQ(night->owerId, 20);
    auto unnamed = agent_.store->main().findFirst(&UserDB::pin, QStringLiteral("vu.ruvoziafter02"));
    ASSERT_TRUE(unnamed);
    // A stored pin is the application id and the account name joined, here "vu.ruvozi" and
    // "after02"; the nick expected is the account name alone.
    EXPECT_EQ(unnamed->nick, QStringLiteral("after02"));
    // One card request per stored colleague, sent once the tree is saved.
    ASSERT_TRUE(waitUntil([&] { return server_.received("get_card").size() == 4; }));
    ASSERT_TRUE(drainQueues());
    const auto cards = server_.received("get_card");
    ASSERT_EQ(cards.size(), 4);
    for (const QJsonObject& card : cards) {
        const QJsonObject item = card.value("body").toArray().first().toObject();
        const QString pin = item.value("pin").toString();
        // The request carries the application id and the pin apart, while the store is searched
        // for both joined, the pin in lower case: "vu.ruvozi" and "After02" would look for
        // "vu.ruvoziafter02".
        EXPECT_TRUE(
            agent_.store->main().findFirst(&UserDB::pin, item.value("app").toString() + pin.toLower()))
            << pin.toStdString();
    }
}

TEST_F(LoopbackTest, NoticeDeliveredTwiceIsStoredAndAcknowledgedOnce) {
    server_.push(DemoShop::singleNotice(801, QStringLiteral("活动"), QStringLiteral("周末满减"), 5));
    server_.push(DemoShop::singleNotice(801, QStringLiteral("活动"), QStringLiteral("周末满减"), 5));
    server_.push(DemoShop::orderMessage(802, QStringLiteral("订单已发货"), 6));
    ASSERT_TRUE(waitUntil([&] { return server_.received("msg_receive_ack").size() == 2; }));
    // Two acknowledgements could also be 801 twice. After the drain 802 would make them three, and
    // the next count would fail.
    ASSERT_TRUE(drainQueues());
    const auto acks = server_.received("msg_receive_ack");
    ASSERT_EQ(acks.size(), 2);
    const QJsonObject first = acks.first().value("body").toArray().first().toObject();
    EXPECT_EQ(first.value("mid").toInteger(), 801);
    EXPECT_EQ(first.value("sender").toString(), QLatin1String(DemoShop::kServerPin));
    EXPECT_EQ(first.value("app").toString(), QStringLiteral("vu.ruvozi"));
    EXPECT_EQ(agent_.store->main().count<SystemMessageDB>(), 2);
    // Two deliveries of 801 must leave one unread in the group of type 5, not two.
    EXPECT_EQ(agent_.store->main().findFirst(&SystemMessageGroupDB::goupType, qint64(5))->unreadNumber, 1);
    EXPECT_EQ(agent_.store->main().findFirst(&SystemMessageDB::msgIdLL, qint64(802))->title,
              QStringLiteral("订单消息"));
}

// At the default level the log keeps what happens to the session, not each message: a burst of
// messages, each stored, acknowledged and rung for, writes no line of its own per message.
TEST_F(LoopbackTest, ABurstOfMessagesWritesNoLinePerMessageAtTheDefaultLevel) {
    ASSERT_EQ(LogLevel::threshold(), LogLevel::Info);
    testsupport::RegisteredHandlers chats{{"chat_message", process_chat_message}};
    QMutex linesMutex;
    QStringList lines;
    Log::setSink([&](const QString& line) {
        QMutexLocker lock(&linesMutex);
        lines << line;
    });
    constexpr int kBurst = 120;
    // Numbers 5001 to 5120 from three buyers in turn, buyer0 to buyer2, 40 messages each.
    for (int i = 1; i <= kBurst; ++i) {
        server_.push(QJsonObject{
            {"type", "chat_message"},
            {"mid", 5000 + i},
            {"datetime", "2026-01-07 12:00:00"},
            {"from", QJsonObject{{"pin", QStringLiteral("buyer%1").arg(i % 3)}, {"app", "im.customer"}}},
            {"to", QJsonObject{{"pin", kAgent}, {"app", "vu.ruvozi"}}},
            {"body", QJsonObject{{"type", "text"}, {"content", QStringLiteral("第%1条").arg(i)}}}});
    }
    // Counts acknowledged messages, not packets: the body is a list, so 120 messages may be
    // answered in fewer than 120 packets.
    const auto acknowledged = [&] {
        int mids = 0;
        for (const QJsonObject& ack : server_.received("msg_receive_ack")) {
            mids += int(ack.value("body").toArray().size());
        }
        return mids;
    };
    EXPECT_TRUE(waitUntil([&] { return acknowledged() == kBurst; }, 20000)) << acknowledged();
    ASSERT_TRUE(drainQueues());
    Log::setSink(nullptr);
    EXPECT_EQ(agent_.store->main().count<MessageDB>(), kBurst);
    QMutexLocker lock(&linesMutex);
    // 120 / 4 is 30, so up to 29 lines pass: room for the session's own lines, while one line per
    // message would give at least 120.
    EXPECT_LT(lines.size(), kBurst / 4) << lines.join(u'\n').toStdString();
}

} // namespace
