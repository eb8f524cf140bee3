// What one agent started must not reach the agent who signs in after him: agent A's quick-reply and
// automatic-reply downloads are held by the local platform while A signs out and B signs in, and
// only then answered. Real sign-ins against the message server, HTTP services and object storage on
// loopback, on a manual clock; the agents' stores are real SQLite files.
#include "CustomerSimulator.h"
#include "LoopbackPlatform.h"
#include "ObjectStorage.h"
#include "QuickReplyStore.h"

#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "DBModel/UserStore.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/AutoReplyXmlWriter.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/Session.h"
#include "LogicManager/UserDefaulManager.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "testmain/TestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kAgentA = u"shifta"_s;
const QString kAgentB = u"shiftb"_s;
const QString kPassword = u"secret-ab"_s;
const QString kQuickReplyPath = u"/sp/querysp.do"_s;
// Within the downloads' own time-out of 30 s.
constexpr qint64 kStorageDelayMs = 20000;

QByteArray replyDocument(const QString& first) {
    return (u"<autoreply><firstReplyMsg enable=\"true\" content=\"%1\" />"
            u"<leaveReplyMsg enable=\"false\" content=\"\" /></autoreply>"_s)
        .arg(AutoReplyXmlWriter::escapeAttribute(first))
        .toUtf8();
}

QJsonArray groups(const QString& name) {
    return {QJsonObject{
        {u"groupid"_s, 1},
        {u"groupName"_s, name},
        {u"sps"_s,
         QJsonArray{QJsonObject{{u"phaseid"_s, 11}, {u"order"_s, 1}, {u"content"_s, name + u" phrase"_s}}}}}};
}

class LateRepliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        static auto* environment = new testsupport::TestEnvironment(
            Reachability::kViaWiFi, testsupport::TestEnvironment::Time::Manual);
        env = environment;
        ASSERT_EQ(platform.start(env->folder()), QString());
        platform.server.addAccount(kAgentA, kPassword);
        platform.server.addAccount(kAgentB, kPassword);
        storage.install(platform.services.server());
        platform.server.setAuthResultExtras({
            {u"obxHost"_s, u"127.0.0.1:%1"_s.arg(platform.services.port())},
            {u"obxAccessKey"_s, storage.accessKey()},
            {u"obxSecretKey"_s, storage.secretKey()},
        });
        ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
        storage.putPublicObject(ChatLogic::replyDocumentName(kAgentA), replyDocument(u"A的欢迎语"_s));
        storage.putPublicObject(ChatLogic::replyDocumentName(kAgentB), replyDocument(u"B的欢迎语"_s));
        platform.services.quickReplies().setGroups(kAgentA, groups(u"A组"_s));
        platform.services.quickReplies().setGroups(kAgentB, groups(u"B组"_s));
    }

    void TearDown() override {
        LogicManager::sharedLogicManager().logout();
        UserDefaulManager::setAutoLogin(false);
        EXPECT_TRUE(drainQueues());
    }

    // Starts the quick-reply download; its result lands in `result` when it ends.
    static void startQuickReplies(int& result) {
        CurrentSession::current()->requests().getQuickReply([&result](int r) { result = r; });
    }

    std::vector<QString> groupNames(store::Store& store) const {
        std::vector<QString> names;
        for (const auto& group : store.main().fetch<ShortReplyGroupDB>()) {
            names.push_back(group.name.value_or(QString()));
        }
        return names;
    }

    testsupport::TestEnvironment* env = nullptr;
    testsupport::LoopbackPlatform platform;
    ObjectStorage storage{u"AK-ab"_s, u"SK-ab"_s};
};

TEST_F(LateRepliesTest, AgentAsHeldDownloadsNeverReachAgentB) {
    // A's automatic-reply download and quick-reply download are both held.
    storage.setFault(ObjectStorage::Fault::Delay, 200, kStorageDelayMs);
    platform.services.holdReplies(kQuickReplyPath, QString(), 1);
    ASSERT_EQ(testsupport::signIn(kAgentA, kPassword), QString());
    int resultA = -1;
    startQuickReplies(resultA);
    ASSERT_TRUE(waitUntil([&] { return platform.services.heldReplies().count() == 1; }));
    LogicManager::sharedLogicManager().logout();
    ASSERT_TRUE(drainQueues());

    // B signs in while A's downloads are still held; his own automatic-reply download is held too.
    ASSERT_EQ(testsupport::signIn(kAgentB, kPassword), QString());
    auto store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    int resultB = -1;
    startQuickReplies(resultB);
    ASSERT_TRUE(waitUntil([&] { return resultB >= 0; }));
    EXPECT_EQ(resultB, ChatRequests::QuickReplyStored);

    // Now the platform answers everything it held, A's first.
    platform.services.heldReplies().releaseAll();
    env->clock.advance(kStorageDelayMs);
    ASSERT_TRUE(waitUntil([&] { return store->main().first<ReplyFirstDB>().has_value(); }, 10000));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(store->main().first<ReplyFirstDB>()->msg, u"B的欢迎语"_s);
    EXPECT_EQ(groupNames(*store), std::vector<QString>{u"B组"_s});
    EXPECT_EQ(resultA, -1) << "A's download ended with his session";

    // B's customer is greeted with B's automatic reply.
    storage.clearFault();
    CustomerSimulator customer{platform.server, u"buyer-ab"_s, u"im.customer"_s, kAgentB};
    customer.write(501, u"text"_s, CustomerSimulator::exampleContent(u"text"_s));
    ASSERT_TRUE(waitUntil([&] { return !platform.server.received(u"chat_message"_s).isEmpty(); }, 10000));
    const QJsonObject greeting = platform.server.received(u"chat_message"_s).first();
    EXPECT_EQ(greeting.value("body").toObject().value("content").toString(), u"B的欢迎语"_s);
    EXPECT_EQ(greeting.value("to").toObject().value("pin").toString(), u"buyer-ab"_s);
}

} // namespace
