// The client's exact lines, against a scripted far end: each test injects
// server lines and expects the client's line byte for byte, with message ids
// made predictable.
#include "LinePeer.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualClock.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/QwShopProtocolUtils.h"
#include "protocol/ReceiptBodies.h"

#include "testmain/TestSupport.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

QMutex chatsMutex;
QList<std::shared_ptr<MessageModel>> chats;
std::atomic<int> internalErrors{0};

void recordChat(const std::shared_ptr<MessageModel>& model) {
    QMutexLocker lock(&chatsMutex);
    chats.append(model);
}

void countInternalError(const std::shared_ptr<MessageModel>&) {
    ++internalErrors;
}

std::atomic<int> failures{0};
void countFailure(const std::shared_ptr<MessageModel>&) {
    ++failures;
}

std::atomic<int> authResults{0};
void countAuthResult(const std::shared_ptr<MessageModel>&) {
    ++authResults;
}

QList<std::shared_ptr<MessageModel>> receivedChats() {
    QMutexLocker lock(&chatsMutex);
    return chats;
}

class ScriptedPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setInstance(&clock);
        // The generator may be copied before each call, so its count lives outside it.
        auto next = std::make_shared<std::atomic<int>>(0);
        QwShopProtocolUtils::setUUIDGenerator([next] { return QStringLiteral("ID-%1").arg(++*next); });
        {
            QMutexLocker lock(&chatsMutex);
            chats.clear();
        }
        internalErrors = 0;
        failures = 0;
        authResults = 0;
        // The scripted peer speaks plain TCP.
        UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
        dispatcher.regist("auth_result", countAuthResult, MessageModelDispatcher::Role::verdict);
        dispatcher.regist("chat_message", recordChat, MessageModelDispatcher::Role::ordinary);
        dispatcher.regist("failure", countFailure, MessageModelDispatcher::Role::verdict);
        dispatcher.regist("client_internal_error", countInternalError, MessageModelDispatcher::Role::verdict);
        protocol = QwShopProtocol::create(dispatcher);
        signInAs.username = QStringLiteral("waiter01");
        signInAs.password = QStringLiteral("pw-123");
        signInAs.presence = QStringLiteral("4");
        signInAs.version = QStringLiteral("1.0.0");
        signInAs.authClientType = QStringLiteral("mvk_ios");
        signInAs.uuid = QStringLiteral("device-1");
        signInAs.svt = QStringLiteral("svt-1");
        signInAs.loginToken = QStringLiteral("lt-1");
    }

    void TearDown() override {
        protocol->disconnect();
        protocol.reset();
        // The link's closing uses the clock below until it has closed.
        EXPECT_TRUE(testsupport::drainLinks()) << "the link did not close";
        QwShopProtocolUtils::setUUIDGenerator({});
        Clock::setInstance(nullptr);
    }

    // Connects, checks the exact "auth" line and answers it.
    void signIn() {
        protocol->login(peer.address(), false, facts());
        EXPECT_EQ(peer.nextLine(),
                  R"({"body":{"clientKind":"waiter","clientType":"mvk_ios","clientVersion":"1.0.0",)"
                  R"("dvc":"device-1","loginToken":"lt-1","os":"ios","presence":"chat","svt":"svt-1",)"
                  R"("token":"0CF394ABE0FD6BFC719CAE874A8930E2"},)"
                  R"("from":{"app":"im.waiter","clientType":"ios","pin":"waiter01"},"id":"ID-1",)"
                  R"("to":{"app":"im.waiter","pin":"im.qwshop.example"},"type":"auth","ver":"4.1"})");
        peer.inject(R"({"aid":"S-1","id":"ID-1","type":"auth_result","to":{"pin":"waiter01"}})"
                    "\n");
        ASSERT_TRUE(waitUntil([&] { return protocol->aid() == "S-1"; }));
    }

    ManualClock clock;
    LinePeer peer;
    MessageModelDispatcher dispatcher;
    std::shared_ptr<QwShopProtocol> protocol;
    // Whom the link signs in as, and how.
    SessionFacts signInAs;
    std::shared_ptr<const SessionFacts> facts() const {
        return std::make_shared<const SessionFacts>(signInAs);
    }
};

} // namespace

TEST_F(ScriptedPeerTest, SendsExactLinesOnlyAfterSignIn) {
    protocol->login(peer.address(), false, facts());
    ASSERT_FALSE(peer.nextLine().isEmpty());
    protocol->sendClientHeartBeat(); // before "auth_result": never written (takes ID-2)
    peer.inject(R"({"aid":"S-1","id":"ID-1","type":"auth_result","to":{"pin":"waiter01"}})"
                "\n");
    ASSERT_TRUE(waitUntil([&] { return protocol->aid() == "S-1"; }));

    protocol->sendClientHeartBeat();
    EXPECT_EQ(peer.nextLine(),
              R"({"aid":"S-1","from":{"app":"im.waiter","clientType":"ios","pin":"waiter01"},)"
              R"("id":"ID-3","to":{"app":"im.waiter"},"type":"client_heartbeat","ver":"4.1"})");
}

TEST_F(ScriptedPeerTest, OperationsWriteTheirBodies) {
    signIn();
    protocol->sendOrgNew(JsonNumber(1));
    EXPECT_EQ(
        peer.nextLine(),
        R"({"aid":"S-1","body":{"order":"ByTimeDesc","pagenum":0,"pagesize":200,"param":1,"paramtype":"ById"},)"
        R"("from":{"app":"im.waiter","clientType":"ios","pin":"waiter01"},"id":"ID-2","to":{"app":"im.waiter"},)"
        R"("type":"org_new","ver":"4.1"})");

    const QString id =
        protocol->sendTextChatMessage("colleague2", "vu.ruvozi", "hello", QString(), std::nullopt, true, 1);
    EXPECT_EQ(id, "ID-3");
    EXPECT_EQ(peer.nextLine(),
              R"({"aid":"S-1","body":{"content":"hello","mt":1,"type":"text"},)"
              R"("from":{"app":"im.waiter","clientType":"ios","pin":"waiter01"},"id":"ID-3",)"
              R"("to":{"app":"vu.ruvozi","pin":"colleague2"},"type":"staff_message","ver":"4.1"})");

    protocol->setUserInfokey("nickname", QJsonValue(), {});
    EXPECT_EQ(peer.nextLine(),
              R"({"aid":"S-1","body":{},)"
              R"("from":{"app":"im.waiter","clientType":"ios","pin":"waiter01"},"id":"ID-4",)"
              R"("to":{"app":"im.waiter"},"type":"set_user_info","ver":"4.1"})");

    protocol->sendCheckAid("ignored");
    EXPECT_EQ(peer.nextLine(),
              R"({"aid":"S-1","from":{"app":"im.waiter","clientType":"ios","pin":"waiter01"},)"
              R"("id":"ID-5","to":{"app":"im.waiter"},"type":"check_aid","ver":"4.1"})");
}

TEST_F(ScriptedPeerTest, LineBreakCodesAndLeadingHashAreUndone) {
    signIn();
    peer.inject("#{\"type\":\"chat_message\",\"mid\":7,#xD\"body\":{\"type\":\"text\",\"content\":\"a#xDb\","
                "\"mt\":1}}\n");
    ASSERT_TRUE(waitUntil([] { return receivedChats().size() == 1; }));
    auto body = receivedChats().first()->body<ChatMessageSubMsgModel>();
    ASSERT_TRUE(body);
    auto text = std::dynamic_pointer_cast<TextChatMessage>(body->realChatMessage);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->content, "a\nb");
    EXPECT_EQ(receivedChats().first()->mid, 7);
}

TEST_F(ScriptedPeerTest, BadLinesAreSkippedAndLaterLinesStillArrive) {
    signIn();
    peer.inject("not json at all\n");
    peer.inject("{\"type\":\"chat_message\",\"mid\":\n"); // cut short
    peer.inject("\xff\xfe{\"broken utf-8\n");
    peer.inject("\n");
    // A line beyond the 16 MiB cap.
    peer.inject(QByteArray(LineBuffer::kMaxLineBytes + 1024, 'x'));
    peer.inject("\n{\"type\":\"chat_message\",\"mid\":8}\n");
    ASSERT_TRUE(waitUntil([] { return receivedChats().size() == 1; }, 20000));
    EXPECT_EQ(receivedChats().first()->mid, 8);
    EXPECT_EQ(internalErrors.load(), 0);
    EXPECT_TRUE(protocol->connected());
}

TEST_F(ScriptedPeerTest, OnlyARequestWithABlockWaitsForItsReply) {
    signIn();
    // The transfer to a group without a block leaves its reply to the handlers.
    protocol->chatTranserGroup("customer1", "im.customer", JsonNumber(12), "busy", {});
    EXPECT_EQ(peer.nextLine(),
              R"({"aid":"S-1","body":{"cappId":"im.customer","customer":"customer1","groupId":12,)"
              R"("reason":"busy"},"from":{"app":"im.waiter","clientType":"ios","pin":"waiter01"},)"
              R"("id":"ID-2","to":{"app":"im.waiter"},"type":"chat_transfer_group","ver":"4.1"})");
    peer.inject(R"({"type":"failure","id":"ID-2","body":{"code":5}})"
                "\n");
    ASSERT_TRUE(waitUntil([] { return failures.load() == 1; }));

    // With a block the reply goes to the block alone.
    // Shared with the block, which may come after this test when the wait runs out.
    const auto reply = std::make_shared<std::shared_ptr<MessageModel>>();
    protocol->chatTranserGroup("customer1", "im.customer", JsonNumber(12), "busy",
                               [reply](const std::shared_ptr<MessageModel>& m) { *reply = m; });
    EXPECT_FALSE(peer.nextLine().isEmpty());
    peer.inject(R"({"type":"failure","id":"ID-3","body":{"code":5}})"
                "\n");
    ASSERT_TRUE(waitUntil([&] { return *reply != nullptr; }));
    EXPECT_EQ(failures.load(), 1);
}

TEST_F(ScriptedPeerTest, AReplyBlockWaitingForTheBusyMainThreadDoesNotHoldUpTheNextLine) {
    signIn();
    // Shared with the block, which may come after this test when the wait runs out.
    const auto blockRan = std::make_shared<std::atomic<bool>>(false);
    protocol->chatTranserGroup("customer1", "im.customer", JsonNumber(12), "busy",
                               [blockRan](const std::shared_ptr<MessageModel>&) { *blockRan = true; });
    EXPECT_FALSE(peer.nextLine().isEmpty());
    peer.inject(R"({"type":"failure","id":"ID-2","body":{"code":5}})"
                "\n"
                R"({"type":"chat_message","mid":9})"
                "\n");
    // The main thread handles no events until the line after the reply has been handled (or the wait
    // gives up): a socket queue that waited for the reply block would never get to it.
    const QDeadlineTimer deadline(5000);
    while (receivedChats().isEmpty() && !deadline.hasExpired()) {
        QThread::yieldCurrentThread();
    }
    ASSERT_EQ(receivedChats().size(), 1);
    EXPECT_EQ(receivedChats().first()->mid, 9);
    EXPECT_FALSE(blockRan->load());
    ASSERT_TRUE(waitUntil([&] { return blockRan->load(); }));
    EXPECT_EQ(failures.load(), 0);
}

// A second "auth_result" would replace the session id; one without an id
// would end the session, and every acknowledgement after it would stay unsent.
TEST_F(ScriptedPeerTest, AStrayAuthResultAfterSignInChangesNothing) {
    signIn();
    ASSERT_TRUE(waitUntil([] { return authResults.load() == 1; }));
    const struct {
        const char* name;
        QByteArray line;
    } cases[] = {
        {"without a session id", R"({"id":"X-1","type":"auth_result","to":{"pin":"waiter01"}})"},
        {"with an empty session id", R"({"aid":"","type":"auth_result","to":{"pin":"waiter01"}})"},
        {"with another session and user", R"({"aid":"S-9","type":"auth_result","to":{"pin":"intruder"}})"},
        {"without a body or user", R"({"aid":"S-8","type":"auth_result"})"},
    };
    qint64 mid = 0;
    for (const auto& c : cases) {
        peer.inject(c.line + "\n");
        // A later line shows that the stray one has been read.
        peer.inject(QByteArrayLiteral("{\"type\":\"chat_message\",\"mid\":") + QByteArray::number(++mid) +
                    "}\n");
        ASSERT_TRUE(waitUntil([&] { return receivedChats().size() == mid; })) << c.name;
        EXPECT_EQ(protocol->aid(), "S-1") << c.name;
        EXPECT_EQ(protocol->username(), "waiter01") << c.name;

        MsgReadRecvAckItem item;
        item.sender = QStringLiteral("customer1");
        item.mid = mid;
        protocol->sendMsgReceiveAck({item});
        const QByteArray ack = peer.nextLine();
        EXPECT_TRUE(ack.contains(R"("aid":"S-1")")) << c.name << ": " << ack.toStdString();
        EXPECT_TRUE(ack.contains(R"("type":"msg_receive_ack")")) << c.name << ": " << ack.toStdString();
        EXPECT_TRUE(ack.contains(R"("pin":"waiter01")")) << c.name << ": " << ack.toStdString();
    }
    EXPECT_EQ(authResults.load(), 1);
    EXPECT_EQ(internalErrors.load(), 0);
}

// During a sign-in, a reply that names no session is no answer: the sign-in
// waits on, times out as without a reply, and a proper reply still signs in.
TEST_F(ScriptedPeerTest, AnAuthResultWithoutASessionIdDoesNotAnswerTheSignIn) {
    protocol->login(peer.address(), false, facts());
    ASSERT_FALSE(peer.nextLine().isEmpty());
    peer.inject(R"({"id":"ID-1","type":"auth_result","to":{"pin":"waiter01"}})"
                "\n");
    clock.advance(qint64(QwShopProtocol::kAuthReplyTimeoutSeconds) * 1000);
    ASSERT_TRUE(waitUntil([] { return internalErrors.load() == 1; }));
    EXPECT_TRUE(protocol->aid().isEmpty());

    peer.inject(R"({"aid":"S-2","id":"ID-1","type":"auth_result","to":{"pin":"waiter01"}})"
                "\n");
    // Lines are read in order: the first reply has been handled by now.
    ASSERT_TRUE(waitUntil([&] { return protocol->aid() == "S-2"; }));
    ASSERT_TRUE(waitUntil([] { return authResults.load() >= 1; }));
    EXPECT_EQ(authResults.load(), 1);
}
