// Two sessions side by side in one process, each over its own real SQLite store: what one session's chat
// parts are handed lands in that session's store only, and what a session leaves pending ends with it.
// No sign-in and no facade: the sessions are made with a host of the test's own, and the parts are reached
// through the sessions themselves, on a manual clock.
#include "CustomerText.h"
#include "FakeSessionHost.h"
#include "LoopbackPlatform.h"

#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "LogicManager/ChatMessageHandler.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "LogicManager/SessionHelpers.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/store/Store.h"
#include "protocol/ChatBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "testmain/TestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kCustomer = u"cust01"_s;
const QString kCustomerApp = u"waimai"_s;
const QString kEnvelope = u"envelope-1"_s;

class SessionPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static auto* environment = new testsupport::TestEnvironment(
            Reachability::kNotReachable, testsupport::TestEnvironment::Time::Manual);
        env = environment;
        // Fresh stores for each test: the folder lives for the whole program.
        static int run = 0;
        ++run;
        agentA = u"agenta%1"_s.arg(run);
        agentB = u"agentb%1"_s.arg(run);
        a = Session::create(host);
        b = Session::create(host);
        ASSERT_TRUE(a->openStore(agentA).store);
        ASSERT_TRUE(b->openStore(agentB).store);
        ASSERT_TRUE(seed(*a->store(), agentA));
        ASSERT_TRUE(seed(*b->store(), agentB));
        // Who each session's agent is, as his sign-in tells it.
        for (const auto& [session, agent] : {std::pair{a, agentA}, std::pair{b, agentB}}) {
            session->facts().update([agent = agent](SessionFacts& facts) {
                facts.pin = agent;
                facts.appPin = sessionhelpers::getAppPin(agent, QString());
            });
        }
    }

    void TearDown() override { EXPECT_TRUE(drainQueues()); }

    // The agent's own row, the customer's row and one text to him still sending under the envelope id.
    static bool seed(store::Store& store, const QString& agent) {
        return store.write([&](store::WriteContext& w) {
            UserDB me;
            me.pin = agent;
            me.rawPin = agent;
            w.insert(me);
            UserDB customer;
            customer.pin = sessionhelpers::getAppPin(kCustomer, kCustomerApp);
            customer.rawPin = kCustomer;
            customer.appID = kCustomerApp;
            w.insert(customer);
            MessageDB row;
            row.sender = store::refTo(me);
            row.toUser = store::refTo(customer);
            row.showOwner = store::refTo(customer);
            row.msgContent = u"在吗"_s;
            row.msgTmpId = kEnvelope;
            row.msgIdLL = 0;
            row.sendState = 1;
            row.msgReady = true;
            w.insert(row);
        });
    }

    static qint64 stateOf(const std::shared_ptr<Session>& session) {
        const auto row =
            session->store()->main().first<MessageDB>(store::key(&MessageDB::msgContent) == u"在吗"_s);
        return row ? row->sendState.value_or(-1) : -1;
    }

    testsupport::TestEnvironment* env = nullptr;
    // Outlives the sessions it hosts.
    testsupport::FakeSessionHost host;
    QString agentA;
    QString agentB;
    std::shared_ptr<Session> a;
    std::shared_ptr<Session> b;
};

TEST_F(SessionPartsTest, WhatOneSessionsPartsAreHandedLandsInItsOwnStoreOnly) {
    // The server's acknowledgement of the text, handed to A.
    a->outgoing().recevieMsgAck(9001, kEnvelope, u"2026-01-05 10:00:00"_s);
    EXPECT_EQ(stateOf(a), 0);
    EXPECT_EQ(stateOf(b), 1) << "B's row with the same envelope id is still sending";

    // A customer's text stored by B's handler.
    b->incoming().createHandler(u"text"_s)->process(customerText(4242, kCustomer, kCustomerApp, agentB));
    // Under the customer's conversation in B's store, from the customer.
    const auto stored = b->store()->main().first<MessageDB>(store::key(&MessageDB::msgIdLL) == qint64(4242));
    ASSERT_TRUE(stored);
    const auto customer =
        b->store()->main().findFirst(&UserDB::pin, sessionhelpers::getAppPin(kCustomer, kCustomerApp));
    ASSERT_TRUE(customer);
    EXPECT_EQ(stored->showOwner, store::refTo(*customer));
    EXPECT_EQ(stored->sender, store::refTo(*customer));
    EXPECT_EQ(a->store()->main().count<MessageDB>(store::key(&MessageDB::msgIdLL) == qint64(4242)), 0);
}

TEST_F(SessionPartsTest, DestroyingASessionDropsItsPendingSendTimeOutsWhileTheOthersGoOn) {
    const int before = env->clock.pendingCount();
    for (const auto& session : {a, b}) {
        ASSERT_TRUE(session->store()->write([&](store::WriteContext& w) {
            auto row = w.findFirst(&MessageDB::msgTmpId, kEnvelope);
            ASSERT_TRUE(row);
            EXPECT_FALSE(session->outgoing().sendMessage(w, *row).isEmpty());
        }));
    }
    ASSERT_TRUE(waitUntil([&] { return env->clock.pendingCount() == before + 2; }));

    // B is signed in: a send it times out shows failed. A is not, and is gone before its time-out.
    b->setLogined(true);
    a.reset();
    EXPECT_EQ(env->clock.pendingCount(), before + 1) << "A's time-out went with A";

    // B's goes on: it fires at its time, turns B's row failed and is gone then.
    env->clock.advance(15000);
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(env->clock.pendingCount(), before);
    EXPECT_EQ(stateOf(b), 2) << "B's unacknowledged text failed at its time-out";
}

// Each session has a link of its own; the one that goes takes its link with it (the connection closed,
// its heartbeat and its pending replies dropped) while the other's goes on.
TEST_F(SessionPartsTest, DestroyingASessionClosesItsLinkAndDropsItsPendingRepliesWhileTheOthersGoOn) {
    MessageServer server;
    ASSERT_TRUE(server.listen());
    // The organisation requests wait for a reply that never comes.
    server.setHandler(u"org_new"_s, [](MessageServerConnection&, const QJsonObject&) {});
    UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
    for (const auto& [session, agent] : {std::pair{a, agentA}, std::pair{b, agentB}}) {
        server.addAccount(agent, u"pw-1"_s);
        SessionFacts facts;
        facts.username = agent;
        facts.password = u"pw-1"_s;
        facts.presence = u"1"_s;
        facts.authClientType = u"mvk_ios"_s;
        session->protocol().login(server.address(), false, std::make_shared<const SessionFacts>(facts));
    }
    ASSERT_TRUE(waitUntil([&] { return !a->protocol().aid().isEmpty() && !b->protocol().aid().isEmpty(); }));
    ASSERT_NE(a->protocol().aid(), b->protocol().aid());
    const QString aidB = b->protocol().aid();

    auto linesOf = [&](const QString& type, const QString& agent) {
        int count = 0;
        for (const QJsonObject& line : server.received()) {
            count += line.value(u"type"_s).toString() == type &&
                     line.value(u"from"_s).toObject().value(u"pin"_s).toString() == agent;
        }
        return count;
    };
    int repliesA = 0;
    int repliesB = 0;
    bool overdueB = false;
    a->protocol().sendOrgNew(JsonNumber(qint64(0)), 1, [&](const auto&) { ++repliesA; });
    b->protocol().sendOrgNew(JsonNumber(qint64(0)), 1, [&](const std::shared_ptr<MessageModel>& reply) {
        ++repliesB;
        overdueB = !reply;
    });
    a->adaptor().startSendHeartbeat();
    b->adaptor().startSendHeartbeat();
    ASSERT_TRUE(waitUntil([&] {
        return linesOf(u"org_new"_s, agentA) == 1 && linesOf(u"org_new"_s, agentB) == 1 &&
               linesOf(u"client_heartbeat"_s, agentA) == 1 && linesOf(u"client_heartbeat"_s, agentB) == 1;
    }));

    a.reset();
    ASSERT_TRUE(waitUntil([&] { return server.connections().size() == 1; })) << "A's connection closed";
    EXPECT_EQ(server.connections().first()->aid(), aidB);

    // Past the heartbeat's period and the reply's time-out.
    env->clock.advance(30000);
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(repliesA, 0) << "A's pending reply went with A";
    EXPECT_EQ(repliesB, 1);
    EXPECT_TRUE(overdueB) << "B's wait timed out as it does on a live link";
    EXPECT_EQ(linesOf(u"client_heartbeat"_s, agentA), 1);
    EXPECT_EQ(linesOf(u"client_heartbeat"_s, agentB), 2);
    b->protocol().disconnect();
}

} // namespace
