/*
 * Signs a QwShopProtocol in to a MessageServer on loopback and checks both what the server
 * receives and what reaches the registered handlers. One recording handler serves all registered
 * message types; it appends to an inbox shared under a mutex, which the tests poll through small
 * helpers. Timeouts and reply delays run on a manual clock, so a test first waits in real time
 * until a line has arrived and only then moves the clock. The protocol must be disconnected and
 * its link drained before that clock is taken away. The TLS fixture reuses all this with generated
 * certificates and plain links no longer allowed.
 */
#include "MessageServer.h"
#include "TestCertificates.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/SerialQueue.h"
#include "protocol/CRijndael.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SessionBodies.h"
#include "protocol/SettingBodies.h"

#include "testmain/TestSupport.h"

#include <QJsonArray>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>

#include <atomic>
#include <gtest/gtest.h>
#include <optional>

using testsupport::waitUntil;

namespace {

// What the registered handlers received, in order.
QMutex inboxMutex;
// Outlives the single test, so SetUp empties it; read and written only while inboxMutex is held.
QList<std::shared_ptr<MessageModel>> inbox;

// One handler for all registered types, so the inbox also keeps the order of arrival between
// different types.
void record(const std::shared_ptr<MessageModel>& model) {
    QMutexLocker lock(&inboxMutex);
    inbox.append(model);
}

// Returns a copy, so a caller can walk or index it without the lock while more messages arrive. It
// is empty when nothing matched: wait for a message before calling first() or last().
QList<std::shared_ptr<MessageModel>> received(const QString& type) {
    QMutexLocker lock(&inboxMutex);
    QList<std::shared_ptr<MessageModel>> found;
    for (const auto& model : inbox) {
        if (model->type == type) {
            found.append(model);
        }
    }
    return found;
}

// Counts from the start of the test, not from the last call. Tests that provoke the same message
// several times compare with a running number.
qsizetype countOf(const QString& type) {
    return received(type).size();
}

// Fetches the list once, so the check for emptiness and last() look at the same state. Null when
// no such error has arrived, which is why the tests wait for one first.
std::shared_ptr<ClientInternalErrorSubMsg> lastInternalError() {
    const auto errors = received(QStringLiteral("client_internal_error"));
    return errors.isEmpty() ? nullptr : errors.last()->body<ClientInternalErrorSubMsg>();
}

// The mid is chosen by the caller, so a test can tell messages apart and recognize their order and
// repeats.
QJsonObject chatPush(const QString& content, qint64 mid) {
    return QJsonObject{
        {"type", "chat_message"},
        {"mid", mid},
        {"from", QJsonObject{{"pin", "customer1"}, {"app", "im.customer"}}},
        {"to", QJsonObject{{"pin", "waiter01"}}},
        {"body", QJsonObject{{"type", "text"}, {"content", content}, {"mt", 1}}},
    };
}

// A missing body or a message that is not text gives a null string, so a comparison with the
// expected text fails instead of the test crashing.
QString textOf(const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<ChatMessageSubMsgModel>();
    auto text = body ? std::dynamic_pointer_cast<TextChatMessage>(body->realChatMessage) : nullptr;
    return text ? text->content : QString();
}

const QString kServerName = QStringLiteral("im.qwshop.example");

// Gives each test its own server, dispatcher and protocol. The server does not listen yet after
// SetUp, so a test can still set answers, delays or a certificate before it calls listen().
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before the protocol is created, so that nothing the protocol schedules can
        // start on another clock.
        Clock::setInstance(&clock);
        {
            QMutexLocker lock(&inboxMutex);
            inbox.clear();
        }
        // The settings outlive a test: an authority file left by a TLS test would otherwise still
        // be trusted here.
        UserDefaults::standardUserDefaults().removeObjectForKey(QwShopProtocol::kExtraAuthorityFileSetting);
        // The server here speaks plain TCP unless a test gives it a certificate.
        UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
        server.addAccount("waiter01", "pw-123");
        // Only these types land in the inbox. Waiting with countOf() for a type that is not in
        // this list would run until the wait ends.
        for (const char* type :
             {"auth_result", "client_internal_error", "failure", "chat_message", "org_new", "ack"}) {
            dispatcher.regist(QLatin1String(type), record, MessageModelDispatcher::Role::ordinary);
        }
        protocol = QwShopProtocol::create(dispatcher);
        // The presence is given as a code and leaves as a word: "6" here is expected as "away" in
        // the auth line.
        signInAs.username = QStringLiteral("waiter01");
        signInAs.password = QStringLiteral("pw-123");
        signInAs.presence = QStringLiteral("6");
        signInAs.version = QStringLiteral("1.0.0");
        signInAs.authClientType = QStringLiteral("mvk_ios");
        signInAs.uuid = QStringLiteral("device-1");
    }

    void TearDown() override {
        // Disconnects while the server and the dispatcher, both members of the fixture, still
        // exist, so the link can close against live objects.
        protocol->disconnect();
        protocol.reset();
        // The link's closing uses the clock below until it has closed.
        EXPECT_TRUE(testsupport::drainLinks()) << "the link did not close";
        // The clock is a member and dies with the fixture, so the global pointer to it must be
        // gone before that.
        Clock::setInstance(nullptr);
    }

    // True once a session id is there, which can be before the handlers have seen "auth_result".
    // An id of an earlier sign-in cannot satisfy the wait, because login() clears it at once. With
    // a delayed auth reply this would run out, since nothing here moves the clock.
    bool signIn(MessageServer& to, bool tls = false) {
        protocol->login(to.address(), tls, facts());
        return waitUntil([&] { return !protocol->aid().isEmpty(); });
    }

    // Declared first and so destroyed last, after the server and the protocol.
    ManualClock clock;
    MessageServer server;
    MessageModelDispatcher dispatcher;
    std::shared_ptr<QwShopProtocol> protocol;
    // Whom the link signs in as, and how.
    SessionFacts signInAs;
    // Makes a new copy for each login, so a test can change signInAs for its next attempt without
    // touching the facts already handed over.
    std::shared_ptr<const SessionFacts> facts() const {
        return std::make_shared<const SessionFacts>(signInAs);
    }
};

} // namespace

TEST_F(SessionTest, SignsInWithTheCipheredPasswordAndTakesTheSessionId) {
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(signIn(server));

    const QJsonObject auth = server.received().first();
    EXPECT_EQ(auth["type"].toString(), "auth");
    // No session id exists before the server has answered this very line.
    EXPECT_FALSE(auth.contains("aid"));
    EXPECT_EQ(auth["from"].toObject()["pin"].toString(), "waiter01");
    EXPECT_EQ(auth["to"].toObject()["pin"].toString(), kServerName);
    const QJsonObject body = auth["body"].toObject();
    // Compared with the cipher's own output: this proves that the password leaves ciphered, not
    // that the cipher is right.
    EXPECT_EQ(body["token"].toString(), CRijndael::EncryptString2("pw-123", false));
    EXPECT_EQ(body["presence"].toString(), "away");
    EXPECT_EQ(body["dvc"].toString(), "device-1");
    EXPECT_EQ(body["clientType"].toString(), "mvk_ios");
    // These keys must be missing altogether; a key sent with an empty value fails too.
    for (const char* absent : {"apnsToken", "ext", "clientLocalIp", "versionCheck", "netType", "cr"}) {
        EXPECT_FALSE(body.contains(QLatin1String(absent))) << absent;
    }

    ASSERT_TRUE(waitUntil([] { return countOf("auth_result") == 1; }));
    EXPECT_EQ(protocol->aid(), server.connections().first()->aid());
    EXPECT_EQ(protocol->username(), "waiter01");
    EXPECT_TRUE(protocol->connected());
    EXPECT_EQ(protocol->serverAddr(), "127.0.0.1");
    EXPECT_EQ(protocol->serverPort(), QString::number(server.port()));
}

TEST_F(SessionTest, ARefusedSignInLeavesTheSessionClosed) {
    ASSERT_TRUE(server.listen());
    // Refusal 0 leaves the decision to the account check, which rejects the wrong password.
    // Refusal 100 turns down even the right password, and the same number comes back as the
    // failure's code.
    const struct {
        const char* password;
        int refusal;
        qint64 code;
    } cases[] = {{"wrong", 0, MessageServer::kWrongPasswordCode}, {"pw-123", 100, 100}};
    for (const auto& c : cases) {
        server.setSignInRefusal(c.refusal);
        signInAs.password = c.password;
        // Taken before the login, so the second round waits for its own failure and not for the
        // one left by the first.
        const qsizetype before = countOf("failure");
        protocol->login(server.address(), false, facts());
        ASSERT_TRUE(waitUntil([&] { return countOf("failure") == before + 1; })) << c.password;
        auto failure = received("failure").last()->body<FailureSubMsgModel>();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, c.code);
        EXPECT_EQ(failure->type, "auth");
        EXPECT_TRUE(protocol->aid().isEmpty());
    }
}

TEST_F(SessionTest, ARequestIsAnsweredOnTheMainThread) {
    server.answer("get_sys_setting", "get_sys_setting",
                  QJsonObject{{"name", "msg_setting"}, {"val", R"({"dndTime":{"enable":1}})"}});
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(signIn(server));

    // Plain variables without a lock: the block is expected on the main thread, the one that waits
    // here.
    std::shared_ptr<MessageModel> reply;
    bool onMain = false;
    int calls = 0;
    protocol->sendGetSysSetting("msg_setting", [&](const std::shared_ptr<MessageModel>& m) {
        reply = m;
        onMain = dispatch::isMainThread();
        // Counted last, so the reply and the thread mark are already set when the wait sees the 1.
        ++calls;
    });
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    ASSERT_TRUE(reply);
    auto setting = reply->body<GetSysSetting_Down>();
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->name, "msg_setting");
    EXPECT_TRUE(onMain);
    EXPECT_EQ(server.received().last()["body"].toObject()["name"].toString(), "msg_setting");
}

// The group request is given up at exactly 8 s: nothing at 7999 ms, ended at 8000. The other two
// have ended by 30 s, which is 8000 + 22000. The answer to "org_new" is due only at 40 s and so
// finds no block.
TEST_F(SessionTest, UnansweredRequestsTimeOutAndLateRepliesGoToTheHandlers) {
    server.setOmitReply("chat_get_transfer_group", true);
    server.setOmitReply("search", true);
    server.answer("org_new", "org_new", QJsonObject{{"groupid", 1}, {"groupname", "Shop"}});
    server.setReplyDelay("org_new", 40000);
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(signIn(server));

    QStringList outcomes;
    // A block that notes its name and whether it got a message. A timeout calls the block with a
    // null message.
    auto note = [&](const char* name) {
        return [&outcomes, name](const std::shared_ptr<MessageModel>& m) {
            outcomes.append(QLatin1String(name) + (m ? ":reply" : ":nothing"));
        };
    };
    protocol->getTransGroup("customer1", "im.customer", note("groups"));
    protocol->sendSearch("im.waiter", "li", "1001", note("search"));
    protocol->sendOrgNew(JsonNumber(1), 0, note("org"));
    // Four lines are the auth and the three requests. The clock must not move before they have
    // arrived, or the times below would not count from the requests.
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 4; }));

    clock.advance(7999);
    EXPECT_TRUE(outcomes.isEmpty());
    clock.advance(1);
    EXPECT_EQ(outcomes, QStringList{"groups:nothing"});
    clock.advance(22000);
    // Both remaining requests end within the same step, and the list also fixes their order: as
    // they were sent.
    EXPECT_EQ(outcomes, (QStringList{"groups:nothing", "search:nothing", "org:nothing"}));

    // The reply of "org_new" comes 40 s after its request: no block waits any more.
    clock.advance(10000);
    ASSERT_TRUE(waitUntil([] { return countOf("org_new") == 1; }));
    EXPECT_EQ(outcomes.size(), 3);
}

TEST_F(SessionTest, ADelayedReplyWithinItsTimeReachesItsBlock) {
    // An answer without entries is still an answer: the block must get a message, not the null of
    // a timeout.
    server.answer("all_black_list", "all_black_list", QJsonArray{});
    server.setReplyDelay("all_black_list", 10000);
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(signIn(server));
    QList<bool> outcomes;
    protocol->getAllBlacklistWithBlock(
        [&](const std::shared_ptr<MessageModel>& m) { outcomes.append(m != nullptr); });
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 2; }));
    clock.advance(10000);
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 1; }));
    EXPECT_TRUE(outcomes.first());
    // Goes well past the time a request may take: a block that had its reply must not be called
    // again with nothing.
    clock.advance(30000);
    EXPECT_EQ(outcomes.size(), 1);
}

TEST_F(SessionTest, PushedMessagesAndAcknowledgementsReachTheirHandlers) {
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(signIn(server));
    // The text has a line break and the link carries messages as lines, so the break must not end
    // the message early.
    server.push(chatPush(QStringLiteral("你好\nsecond line"), 500));
    ASSERT_TRUE(waitUntil([] { return countOf("chat_message") == 1; }));
    auto chat = received("chat_message").first();
    EXPECT_EQ(chat->mid, 500);
    EXPECT_EQ(textOf(chat), QStringLiteral("你好\nsecond line"));

    // The id returned here is what ties the acknowledgement to the message. The mid in it is the
    // one the server gave out.
    const QString id =
        protocol->sendTextChatMessage("customer1", "im.customer", "hi", QString(), std::nullopt, false, 1);
    ASSERT_TRUE(waitUntil([] { return countOf("ack") == 1; }));
    auto ack = received("ack").first();
    EXPECT_EQ(ack->messageId, id);
    EXPECT_EQ(ack->mid, server.lastMid());
    EXPECT_EQ(ack->body<ACKSubModel>()->type, "chat_message");
}

TEST_F(SessionTest, LinesCutJoinedOrDoubledOnTheWayArriveWhole) {
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(signIn(server));
    // 1200 characters of three bytes each in UTF-8, 3600 bytes, so a cut can also fall inside a
    // character.
    const QString longText = QStringLiteral("长文本").repeated(400);

    // Each way of delivery is switched off only after the messages pushed under it have arrived,
    // so that two ways never mix.
    server.setSplitLines(true);
    server.push(chatPush(longText, 1));
    server.push(chatPush(QStringLiteral("after split"), 2));
    ASSERT_TRUE(waitUntil([] { return countOf("chat_message") == 2; }));
    server.setSplitLines(false);

    server.setJoinLines(3);
    // Three pushes, as many as the server joins into one.
    for (int mid = 3; mid <= 5; ++mid) {
        server.push(chatPush(QStringLiteral("joined %1").arg(mid), mid));
    }
    ASSERT_TRUE(waitUntil([] { return countOf("chat_message") == 5; }));
    server.setJoinLines(0);

    server.setDeliverTwice(true);
    server.push(chatPush(QStringLiteral("twice"), 6));
    // From 5 to 7 with a single push: the session hands a repeated message on, so the handlers see
    // mid 6 twice.
    ASSERT_TRUE(waitUntil([] { return countOf("chat_message") == 7; }));

    QStringList texts;
    QList<qint64> mids;
    for (const auto& model : received("chat_message")) {
        texts.append(textOf(model));
        mids.append(model->mid);
    }
    EXPECT_EQ(texts,
              (QStringList{longText, "after split", "joined 3", "joined 4", "joined 5", "twice", "twice"}));
    EXPECT_EQ(mids, (QList<qint64>{1, 2, 3, 4, 5, 6, 6}));
    EXPECT_EQ(countOf("client_internal_error"), 0);
}

TEST_F(SessionTest, ADroppedLinkIsAnInternalErrorAndEndsTheSession) {
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(signIn(server));
    // Set after the sign-in, so only the pushes below count: two of the three arrive and the third
    // is lost with the link.
    server.setDropAfterLines(2);
    for (int mid = 1; mid <= 3; ++mid) {
        server.push(chatPush(QStringLiteral("m%1").arg(mid), mid));
    }
    ASSERT_TRUE(waitUntil([] { return countOf("client_internal_error") == 1; }));
    EXPECT_EQ(countOf("chat_message"), 2);
    EXPECT_EQ(lastInternalError()->code, QwShopProtocol::kErrorSocket);
    EXPECT_FALSE(lastInternalError()->desc.isEmpty());
    EXPECT_TRUE(protocol->aid().isEmpty());
    EXPECT_FALSE(protocol->connected());

    // Sends after the drop stay here.
    protocol->sendClientHeartBeat();
    ASSERT_TRUE(testsupport::drainQueues());
    // A line that must not come gives nothing to wait for, so one sent wrongly gets a short real
    // time to show up.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(server.receivedTypes(), QStringList{"auth"});
}

TEST_F(SessionTest, NothingButAuthLeavesBeforeAuthResult) {
    // Holds the link between connected and signed in until the test itself moves the clock by 5 s.
    server.setReplyDelay("auth", 5000);
    ASSERT_TRUE(server.listen());
    protocol->login(server.address(), false, facts());
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 1; }));

    // Shared with the block, which may outlive this test when the wait runs out.
    auto poolSent = std::make_shared<std::atomic<bool>>(false);
    // The same rule is tried from the pool, the main thread and the socket queue, since a send may
    // start on each of them.
    dispatch::runOnPool([p = protocol, poolSent] {
        p->sendClientHeartBeat();
        *poolSent = true;
    });
    protocol->sendTextChatMessage("customer1", "im.customer", "too early", QString(), std::nullopt, false, 1);
    SerialQueue::socketQueue().async([p = protocol] { p->sendPushUnread(); });
    // The flag shows that the pool has made its call; only then does draining the queues cover
    // what that call may have queued.
    ASSERT_TRUE(waitUntil([&] { return poolSent->load(); }));
    ASSERT_TRUE(testsupport::drainQueues());
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(server.receivedTypes(), QStringList{"auth"});

    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return !protocol->aid().isEmpty(); }));
    protocol->sendClientHeartBeat();
    // Two lines in all, the auth and this heartbeat: the earlier sends were dropped, not kept for
    // after the sign-in.
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 2; }));
    EXPECT_EQ(server.receivedTypes().last(), "client_heartbeat");
    EXPECT_EQ(server.received().last()["aid"].toString(), protocol->aid());

    // A new connection forgets the old session id at once.
    const QString oldAid = protocol->aid();
    protocol->login(server.address(), false, facts());
    // Checked without a wait, because login() itself has to clear the id before it returns. The
    // heartbeat after it therefore never leaves, and the third line is the new auth.
    EXPECT_TRUE(protocol->aid().isEmpty());
    protocol->sendClientHeartBeat();
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 3; }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(server.receivedTypes(), (QStringList{"auth", "client_heartbeat", "auth"}));
    clock.advance(5000);
    ASSERT_TRUE(waitUntil([&] { return !protocol->aid().isEmpty(); }));
    EXPECT_NE(protocol->aid(), oldAid);
}

TEST_F(SessionTest, SendsFromSeveralThreadsKeepEachCallersOrder) {
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(signIn(server));
    constexpr int kPerSender = 40;
    // Shared with the senders, which may outlive this test when the wait runs out.
    auto finished = std::make_shared<std::atomic<int>>(0);
    // Holds its own references to the protocol and the counter, because the pool may still run it
    // after the test body has ended.
    auto sender = [p = protocol, finished](const QString& name) {
        for (int n = 0; n < kPerSender; ++n) {
            p->sendTextChatMessage("customer1", "im.customer", QStringLiteral("%1-%2").arg(name).arg(n),
                                   QString(), std::nullopt, false, 1);
        }
        ++*finished;
    };
    dispatch::runOnPool([sender] { sender("poolA"); });
    dispatch::runOnPool([sender] { sender("poolB"); });
    SerialQueue::socketQueue().async([sender] { sender("socket"); });
    // Comes last, since it runs right here: started first, it would be done before the other
    // senders had begun.
    sender("main");
    // The auth and 4 × 40 messages make 161 lines.
    ASSERT_TRUE(waitUntil(
        [&] { return finished->load() == 4 && server.received().size() == 1 + 4 * kPerSender; }, 10000));

    QHash<QString, int> next;
    for (const QJsonObject& message : server.received().mid(1)) {
        const QStringList parts = message["body"].toObject()["content"].toString().split(u'-');
        ASSERT_EQ(parts.size(), 2);
        // A name seen for the first time starts at 0, the value QHash gives a new key. Each
        // sender's numbers must then run 0, 1, 2 and so on without a gap, while lines of different
        // senders may mix freely.
        EXPECT_EQ(parts[1].toInt(), next[parts[0]]) << parts[0].toStdString();
        next[parts[0]] = parts[1].toInt() + 1;
    }
    EXPECT_EQ(next.size(), 4);
}

TEST_F(SessionTest, AnUnansweredAuthIsReportedAtGrowingIntervalsAndStillCounts) {
    // Far later than the last report checked below, so the auth stays unanswered throughout the
    // steps.
    server.setReplyDelay("auth", 200000);
    ASSERT_TRUE(server.listen());
    protocol->login(server.address(), false, facts());
    ASSERT_TRUE(waitUntil([&] { return server.received().size() == 1; }));

    // Reports after 15, 30 and 60 s; the connection stays up meanwhile.
    const struct {
        // Steps, not points in time: they add up to 14999, 15000, 29999, 30000, 59999 and 60000
        // ms, just before and at each report.
        qint64 advance;
        qsizetype errors;
    } steps[] = {{14999, 0}, {1, 1}, {14999, 1}, {1, 2}, {29999, 2}, {1, 3}};
    for (const auto& step : steps) {
        clock.advance(step.advance);
        // Where the count should stay the same, the wait below is satisfied at once; without
        // draining first, a report that came too early could slip through.
        ASSERT_TRUE(testsupport::drainQueues());
        ASSERT_TRUE(waitUntil([&] { return countOf("client_internal_error") == step.errors; }))
            << step.advance << " " << countOf("client_internal_error");
    }
    EXPECT_EQ(lastInternalError()->code, QwShopProtocol::kErrorTimeout);
    EXPECT_EQ(lastInternalError()->desc, "time out");
    EXPECT_TRUE(protocol->connected());

    // The steps above add up to 60 s, so this lands on the 200 s at which the reply is due.
    clock.advance(200000 - 60000);
    // The session id is taken before the reply reaches the handlers: wait for the handlers.
    ASSERT_TRUE(waitUntil([] { return countOf("auth_result") == 1; }));
    EXPECT_FALSE(protocol->aid().isEmpty());
}

TEST_F(SessionTest, ConnectionFailuresBecomeInternalErrors) {
    // A port nobody listens on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    protocol->login(QStringLiteral("127.0.0.1:%1").arg(closedPort), false, facts());
    ASSERT_TRUE(waitUntil([] { return countOf("client_internal_error") == 1; }));
    EXPECT_EQ(lastInternalError()->code, QwShopProtocol::kErrorSocket);
    EXPECT_FALSE(lastInternalError()->desc.isEmpty());

    // Ports outside 1-65535 and port texts that are not numbers.
    const char* addresses[] = {"127.0.0.1:0",   "127.0.0.1:65536", "127.0.0.1:71716",
                               "127.0.0.1:abc", "127.0.0.1:1:2",   "127.0.0.1:"};
    // The refused connection above has already left one error in the inbox.
    qsizetype expected = 1;
    for (const char* address : addresses) {
        protocol->login(QLatin1String(address), false, facts());
        ASSERT_TRUE(waitUntil([&] { return countOf("client_internal_error") == expected + 1; })) << address;
        ++expected;
        EXPECT_EQ(lastInternalError()->code, QwShopProtocol::kErrorSocket) << address;
        // The code is the same as for a refused connection, so only the description tells the two
        // apart.
        EXPECT_TRUE(lastInternalError()->desc.contains("invalid port")) << address;
    }
    protocol->login(QStringLiteral("127.0.0.1:1:2"), false, facts());
    // The port is kept as the text after the first colon, even when it is no valid port.
    EXPECT_EQ(protocol->serverPort(), "1:2");
    // Without a port the default one is taken (a host that never resolves keeps it from connecting).
    protocol->login(QStringLiteral("nowhere.invalid"), false, facts());
    EXPECT_EQ(protocol->serverPort(), "6180");
    EXPECT_EQ(protocol->serverAddr(), "nowhere.invalid");
}

TEST_F(SessionTest, AConnectionThatNeverGetsUpTimesOutAfter15Seconds) {
    // A plain server that never answers the TLS hello.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    protocol->login(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), true, facts());
    // From here the TCP connection stands and only the TLS handshake is outstanding, so the time
    // that runs out is the handshake's.
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    clock.advance(14999);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(countOf("client_internal_error"), 0);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([] { return countOf("client_internal_error") == 1; }));
    EXPECT_EQ(lastInternalError()->code, QwShopProtocol::kErrorTimeout);
    EXPECT_EQ(lastInternalError()->desc, "time out");
}

// The socket queue may still be busy when the session ends: the user is
// forgotten at once, a line queued before still leaves, one made after does not.
TEST_F(SessionTest, DisconnectForgetsTheUserQuietly) {
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(signIn(server));
    QSemaphore gate;
    // Opens the gate at reset(), or when the test is left in some other way; otherwise the socket
    // queue would stay blocked and TearDown could not drain it. It is declared after the gate, so
    // it is destroyed while the gate still exists.
    std::optional<QSemaphoreReleaser> opened(std::in_place, gate);
    SerialQueue::socketQueue().async([&gate] { gate.acquire(); });
    protocol->sendOut();
    protocol->disconnect();
    // The socket queue is still blocked here, so disconnect() must have cleared all this on the
    // calling thread.
    EXPECT_TRUE(protocol->aid().isEmpty());
    EXPECT_TRUE(protocol->username().isEmpty());
    EXPECT_EQ(protocol->signInFacts(), nullptr);
    EXPECT_FALSE(protocol->connected());
    protocol->sendPushUnread();
    opened.reset();
    ASSERT_TRUE(waitUntil([&] { return server.connections().isEmpty(); }));
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(server.receivedTypes(), (QStringList{QStringLiteral("auth"), QStringLiteral("out")}));
    // A link closed by the user is no error, unlike one the server drops.
    EXPECT_EQ(countOf("client_internal_error"), 0);
}

// Turns the base settings round: the test authority is trusted and plain links are no longer
// allowed, so a login must ask for TLS.
class TlsSessionTest : public SessionTest {
protected:
    void SetUp() override {
        // Has to come first: it removes the authority setting and allows plain links, which would
        // undo the lines below.
        SessionTest::SetUp();
        ASSERT_TRUE(certs.generate(testsupport::artifactDir() + QStringLiteral("/protocol_session_certs"),
                                   kServerName, QStringLiteral("other.qwshop.example")));
        // The protocol already exists at this point, so the setting has to take effect at a later
        // login.
        UserDefaults::standardUserDefaults().setString(QwShopProtocol::kExtraAuthorityFileSetting,
                                                       certs.authorityFile);
        UserDefaults::standardUserDefaults().removeObjectForKey(QwShopProtocol::kAllowPlainLinkSetting);
    }

    TestCertificates certs;
};

TEST_F(TlsSessionTest, SignsInOverTlsWithATrustedCertificateForTheServerName) {
    ASSERT_TRUE(server.setTlsCertificate(certs.serverCertificate, certs.serverKey));
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(signIn(server, true));
    server.push(chatPush(QStringLiteral("over tls"), 9));
    ASSERT_TRUE(waitUntil([] { return countOf("chat_message") == 1; }));
    EXPECT_EQ(textOf(received("chat_message").first()), "over tls");
}

TEST_F(TlsSessionTest, RefusesServersItCannotVerify) {
    // The first two certificates are wrong in themselves. The third is the good one and fails only
    // because its authority is no longer configured; it stands last because that setting is not
    // put back.
    const struct {
        const char* name;
        QString certificate;
        QString key;
        bool trustAuthority;
    } cases[] = {
        {"untrusted authority", certs.untrustedCertificate, certs.untrustedKey, true},
        {"another host name", certs.otherNameCertificate, certs.otherNameKey, true},
        {"authority not configured", certs.serverCertificate, certs.serverKey, false},
    };
    qsizetype errors = 0;
    for (const auto& c : cases) {
        if (!c.trustAuthority) {
            UserDefaults::standardUserDefaults().removeObjectForKey(
                QwShopProtocol::kExtraAuthorityFileSetting);
        }
        MessageServer tlsServer;
        tlsServer.addAccount("waiter01", "pw-123");
        ASSERT_TRUE(tlsServer.setTlsCertificate(c.certificate, c.key)) << c.name;
        ASSERT_TRUE(tlsServer.listen()) << c.name;
        protocol->login(tlsServer.address(), true, facts());
        ASSERT_TRUE(waitUntil([&] { return countOf("client_internal_error") == errors + 1; })) << c.name;
        ++errors;
        EXPECT_EQ(lastInternalError()->code, QwShopProtocol::kErrorSocket) << c.name;
        EXPECT_FALSE(lastInternalError()->desc.isEmpty()) << c.name;
        // Not even the auth line may leave before the certificate is accepted, since it carries
        // the password's token.
        EXPECT_TRUE(tlsServer.received().isEmpty()) << c.name;
        EXPECT_TRUE(protocol->aid().isEmpty()) << c.name;
    }
}

// Plain links are off unless the setting allows them: the auth line would
// carry a token that deciphers to the password.
TEST_F(TlsSessionTest, APlainLinkIsRefusedUnlessTheSettingAllowsIt) {
    ASSERT_TRUE(server.listen());
    protocol->login(server.address(), false, facts());
    ASSERT_TRUE(waitUntil([] { return countOf("client_internal_error") == 1; }));
    EXPECT_EQ(lastInternalError()->code, QwShopProtocol::kErrorPlainLinkRefused);
    EXPECT_FALSE(lastInternalError()->desc.isEmpty());
    // Refused before connecting: the server sees no connection at all, not just no line.
    EXPECT_TRUE(server.connections().isEmpty());
    EXPECT_TRUE(server.received().isEmpty());
    EXPECT_FALSE(protocol->connected());
    EXPECT_TRUE(protocol->aid().isEmpty());

    // The same protocol object must follow the changed setting at its next login.
    UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
    ASSERT_TRUE(signIn(server));
    EXPECT_EQ(server.receivedTypes().first(), QStringLiteral("auth"));
}
