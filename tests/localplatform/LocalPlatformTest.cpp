// The local platform driven as a person drives it: through its control
// service on loopback and the control client, while an agent is signed in
// against the platform's message server and HTTP services and stores into a
// real SQLite file.
#include "AgentLink.h"
#include "ControlClient.h"
#include "ControlService.h"
#include "CustomerSimulator.h"
#include "DemoEvaluation.h"
#include "LoopbackPlatform.h"
#include "ObjectStorage.h"
#include "PictureHost.h"
#include "SimulatorMedia.h"

#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "ExternalLib/Obx/Class/NSObxModel.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "ExternalLib/SpeexHandler/SpeexHandler.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/UserDefaulManager.h"
#include "platform/net/ImageLoader.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SessionFacts.h"
#include "request/RequestContext.h"
#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>

using testsupport::waitUntil;

namespace {

// The customers made directly in the tests carry this application, and rowsOf looks conversations
// up under it. It is taken from the control service so that customers created by commands are
// found under the same key.
const QString kCustomerApp = QLatin1String(ControlService::kCustomerApp);

// Built on the first call and kept for the whole process, never deleted, so the tests share one
// folder and nothing is torn down while static objects are being destroyed.
testsupport::TestEnvironment& env() {
    static auto* environment = new testsupport::TestEnvironment(Reachability::kViaWiFi);
    return *environment;
}

// Each test gets a fresh platform, control service and client, but the sign-in state, the
// environment and its folder are shared by the whole process. A test talks to the platform in two
// ways: through command(), which goes over the control client, or directly through server,
// services and storage. What the agent received is then read back from its store with rowsOf().
class LocalPlatformTest : public ::testing::Test {
protected:
    // The order matters. The platform has to be running before handlers are installed on its HTTP
    // server and before its base URL is passed to the media. The control service listens before
    // its control file is written, and the client opens that same folder last. A fatal failure
    // here makes the test framework skip the test body, while TearDown still runs.
    void SetUp() override {
        ASSERT_EQ(platform.start(env().folder()), QString());
        storage.install(services.server());
        pictures.install(services.server());
        media.install(pictures, storage, services.baseUrl());
        ASSERT_TRUE(control.listen());
        ASSERT_TRUE(control.writeControlFile(env().folder()));
        ASSERT_EQ(client.open(env().folder()), QString());
    }

    // LogicManager is one shared object, so a session left signed in would reach into the next
    // test. The queues are drained here, while the fixture's members still exist, because queued
    // work may still refer to the server and the services.
    void TearDown() override {
        if (LogicManager::sharedLogicManager().isLogined()) {
            LogicManager::sharedLogicManager().logout();
        }
        EXPECT_TRUE(testsupport::drainQueues());
    }

    // Sends the words through the control client and waits for the answer.
    ControlService::Result command(const QStringList& words) {
        std::optional<ControlService::Result> answer;
        client.send(words, [&](const ControlService::Result& result) { answer = result; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        // An unanswered command becomes a refused result, so a caller that asserts ok fails at its
        // own line too. Callers that expect a refusal also check the wording, which "no answer"
        // does not match.
        return answer.value_or(ControlService::Result{false, QStringLiteral("no answer")});
    }

    // The client must be pointed at this platform's endpoints file before it signs in. Both
    // helpers report success as an empty string and a failure as its text. A failed ASSERT leaves
    // this helper, not the test that called it, so the test then goes on and fails in its own
    // checks.
    void signIn() {
        ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
        ASSERT_EQ(testsupport::signIn(), QString());
    }

    std::vector<MessageDB> rowsOf(const QString& customer) const {
        // With no current store the result is empty instead of an error, which lets a wait poll
        // this function at any time. Otherwise it returns the messages whose showOwner has the pin
        // made from the customer and the application, so one customer's conversation is read apart
        // from the others.
        auto store = CurrentSession::currentStore();
        if (!store) {
            return {};
        }
        return store->main().fetch<MessageDB>(store::key(&MessageDB::showOwner, &UserDB::pin) ==
                                              LogicManager::getAppPin(customer, kCustomerApp));
    }

    // Declaration order is construction order here: server and services refer into platform, and
    // control is built from server, storage and media. Moving platform or those three below their
    // users would hand over objects that are not yet constructed.
    testsupport::LoopbackPlatform platform;
    MessageServer& server = platform.server;
    HttpServices& services = platform.services;
    ObjectStorage storage{QStringLiteral("AK-local"), QStringLiteral("SK-local")};
    PictureHost pictures;
    SimulatorMedia media;
    // The pin passed here is that of the default agent. Once somebody else has signed in, the
    // service's customers write to that agent instead, as
    // TheControlsCustomersWriteToTheAgentOnDuty checks.
    ControlService control{server, storage, media, testsupport::kAgentPin};
    ControlClient client;
};

TEST_F(LocalPlatformTest, BurstAtItsRateReachesTheSignedInAgentStoredOnceEach) {
    signIn();
    // Every line reaches the agent twice: each message must still be stored once.
    ASSERT_TRUE(command({QStringLiteral("deliver-twice"), QStringLiteral("on")}).ok);
    QElapsedTimer sending;
    // Overwritten at each sent signal, so it ends as the time of the last send. The clock starts
    // before the burst command goes out, so the command's own travel time can only lengthen the
    // figure. The bound of 2400 ms leaves 95 ms of slack under the expected 2495 ms.
    qint64 lastSentMs = 0;
    QObject::connect(&control, &ControlService::sent, &control, [&] { lastSentMs = sending.elapsed(); });
    sending.start();
    const auto started = command({QStringLiteral("burst"), QStringLiteral("buyer_burst"),
                                  QStringLiteral("500"), QStringLiteral("200")});
    ASSERT_TRUE(started.ok) << started.text.toStdString();

    // The wait accepts 500 or more, so surplus rows end it at once instead of running into the 60
    // second limit. The exact count is then asserted after the drain, when a second copy has had
    // its chance to be stored.
    ASSERT_TRUE(waitUntil([&] { return rowsOf(QStringLiteral("buyer_burst")).size() >= 500; }, 60000))
        << rowsOf(QStringLiteral("buyer_burst")).size();
    ASSERT_TRUE(testsupport::drainQueues()); // late copies would land now
    const auto rows = rowsOf(QStringLiteral("buyer_burst"));
    ASSERT_EQ(rows.size(), 500u);
    QSet<qint64> numbers;
    QSet<QString> texts;
    for (const MessageDB& row : rows) {
        // A row without a number is entered as 0, and the check below that 0 is absent turns that
        // into a failure. With 500 rows, 500 distinct numbers and 500 distinct texts, no message
        // can be stored twice or stand in for a missing one.
        numbers.insert(row.msgIdLL.value_or(0));
        texts.insert(row.msgContent.value_or(QString()));
    }
    EXPECT_EQ(numbers.size(), 500);
    EXPECT_FALSE(numbers.contains(0));
    EXPECT_EQ(texts.size(), 500);
    EXPECT_TRUE(texts.contains(QStringLiteral("第1条")) && texts.contains(QStringLiteral("第500条")));
    // 500 at 200 per second: the last leaves no sooner than 2.495 s after the first.
    EXPECT_GE(lastSentMs, 2400);
}

// What the server keeps for an agent who is away is named by sender and number: the same number from two
// customers is two messages, a message delivered twice is one; each comes at the sign-in and leaves the
// server once acknowledged.
TEST_F(LocalPlatformTest, MessagesKeptForTheAgentGoOnceAcknowledgedBySenderAndNumber) {
    CustomerSimulator first(server, QStringLiteral("buyer_kept1"), kCustomerApp, testsupport::kAgentPin);
    CustomerSimulator second(server, QStringLiteral("buyer_kept2"), kCustomerApp, testsupport::kAgentPin);
    first.write(7, QStringLiteral("text"), {{"content", QStringLiteral("一号的7")}});
    second.write(7, QStringLiteral("text"), {{"content", QStringLiteral("二号的7")}});
    first.write(8, QStringLiteral("text"), {{"content", QStringLiteral("一号的8")}});
    first.write(8, QStringLiteral("text"), {{"content", QStringLiteral("一号的8")}});
    // Nobody is signed in yet, so all four written lines are kept, including the repeated 8. They
    // are three distinct messages: 7 and 8 from the first customer and 7 from the second. The
    // store must therefore end with two rows and one row.
    EXPECT_EQ(server.keptFor(testsupport::kAgentPin), 4);

    signIn();
    // Zero is reached only if the agent also acknowledges the repeated copy, although that copy
    // adds no row. The queues are drained afterwards so that the rows are counted once pending
    // work is done.
    ASSERT_TRUE(waitUntil([&] { return server.keptFor(testsupport::kAgentPin) == 0; }))
        << server.keptFor(testsupport::kAgentPin);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(rowsOf(QStringLiteral("buyer_kept1")).size(), 2u);
    // This must be an ASSERT, since front() on an empty vector in the next check is undefined
    // behaviour.
    ASSERT_EQ(rowsOf(QStringLiteral("buyer_kept2")).size(), 1u);
    EXPECT_EQ(rowsOf(QStringLiteral("buyer_kept2")).front().msgContent, QStringLiteral("二号的7"));
}

// The pins of the links signed in on the server.
QStringList signedInPins(const MessageServer& server) {
    QStringList pins;
    for (const MessageServerConnection* connection : server.connections()) {
        // A connection can be listed without an agent signed in on it. Such links are left out, so
        // an empty result means that nobody is on duty, even if sockets are still open.
        if (connection->signedIn()) {
            pins.append(connection->pin());
        }
    }
    return pins;
}

// A customer's line goes to the agent it is addressed to and to no other: not to a colleague signed in at
// the same time, nor to one who signs in after it was written; the addressee gets it at once, or at his
// next sign-in when he was away.
TEST_F(LocalPlatformTest, ACustomersLineReachesOnlyTheAgentItIsAddressedTo) {
    const QString colleague = QStringLiteral("agent02");
    const QString colleaguePassword = QStringLiteral("secret-2");
    server.addAccount(colleague, colleaguePassword);
    CustomerSimulator toAgent(server, QStringLiteral("buyer_for_agent"), kCustomerApp,
                              testsupport::kAgentPin);
    CustomerSimulator toColleague(server, QStringLiteral("buyer_for_colleague"), kCustomerApp, colleague);
    const auto words = [](const char* text) { return QJsonObject{{"content", QString::fromUtf8(text)}}; };
    // Counts by message number alone, in the store of whoever is signed in at the moment. The two
    // customers use the numbers 1 to 4 without overlap, so each number names one message. Unlike
    // rowsOf it does not check for a missing store, so it may be called only while somebody is
    // signed in.
    const auto stored = [](qint64 mid) {
        return CurrentSession::currentStore()->main().count<MessageDB>(store::key(&MessageDB::msgIdLL) ==
                                                                       mid);
    };
    ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());

    // Both signed in at once: the agent at the line level, the colleague in the app.
    {
        AgentLink agent(server.port(), testsupport::kAgentPin, testsupport::kAgentPassword);
        ASSERT_TRUE(waitUntil([&] { return agent.signedIn(); }));
        ASSERT_EQ(testsupport::signIn(colleague, colleaguePassword), QString());
        toAgent.write(1, QStringLiteral("text"), words("给客服一"));
        // The colleague's own line comes after it on his link: once it is stored, the other would be too.
        toColleague.write(2, QStringLiteral("text"), words("给客服二"));
        // Both sides are awaited together: the colleague's own message in the app's store and the
        // agent's message on the raw link. The drain that follows gives a wrongly routed message 1
        // time to show up before its absence is checked.
        ASSERT_TRUE(waitUntil([&] { return stored(2) == 1 && agent.mids() == QList<qint64>{1}; }))
            << agent.mids().size();
        ASSERT_TRUE(testsupport::drainQueues());
        EXPECT_EQ(stored(1), 0);
        EXPECT_EQ(agent.mids(), QList<qint64>{1});
        // Drops the raw link at once, without an orderly close. The agent has to be off the server
        // before the next phase, which needs both of them away.
        agent.socket.abort();
    }
    LogicManager::sharedLogicManager().logout();
    ASSERT_TRUE(waitUntil([&] {
        // Objects handed to deleteLater disappear only when their DeferredDelete events are
        // delivered, and a wait that merely processes events may leave those pending. Delivering
        // them in each poll lets closed connections go before the list is read again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return signedInPins(server).isEmpty();
    }));

    // Written while nobody is signed in; the colleague signs in after it.
    toAgent.write(3, QStringLiteral("text"), words("客服一不在"));
    ASSERT_EQ(testsupport::signIn(colleague, colleaguePassword), QString());
    toColleague.write(4, QStringLiteral("text"), words("又给客服二"));
    // Message 4 serves as a marker. It was written after the colleague signed in, while 3 was
    // written before, so once 4 is stored the sign-in and whatever it brought are past. The sum
    // below is zero only if neither 1 nor 3 was stored.
    ASSERT_TRUE(waitUntil([&] { return stored(4) == 1; }));
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(stored(1) + stored(3), 0);
    // The two are message 1, which the raw link received but did not acknowledge, and message 3,
    // written while the agent was away. Being delivered is not enough to remove a message from the
    // server.
    EXPECT_EQ(server.keptFor(testsupport::kAgentPin), 2);
    LogicManager::sharedLogicManager().logout();

    // The addressee signs in: both of his come, none of his colleague's.
    signIn();
    ASSERT_TRUE(waitUntil([&] { return rowsOf(QStringLiteral("buyer_for_agent")).size() == 2; }))
        << rowsOf(QStringLiteral("buyer_for_agent")).size();
    ASSERT_TRUE(waitUntil([&] { return server.keptFor(testsupport::kAgentPin) == 0; }));
    ASSERT_TRUE(testsupport::drainQueues());
    // The agent's store is now the current one, so this looks for the colleague's messages in the
    // other direction: neither 2 nor 4 may have come over with the change of user.
    EXPECT_EQ(stored(2) + stored(4), 0);
    EXPECT_TRUE(rowsOf(QStringLiteral("buyer_for_colleague")).empty());
}

// The customers of the control service write to the agent on duty: the one signed in, or the last who
// was (kept for him), not the agent the service was made with.
TEST_F(LocalPlatformTest, TheControlsCustomersWriteToTheAgentOnDuty) {
    const QString colleague = QStringLiteral("agent03");
    const QString colleaguePassword = QStringLiteral("secret-3");
    server.addAccount(colleague, colleaguePassword);
    ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
    ASSERT_EQ(testsupport::signIn(colleague, colleaguePassword), QString());

    const auto sent = command({QStringLiteral("send"), QStringLiteral("buyer_on_duty"),
                               QStringLiteral("text"), QStringLiteral("有人吗")});
    ASSERT_TRUE(sent.ok) << sent.text.toStdString();
    EXPECT_TRUE(sent.text.contains(QStringLiteral("to agent03"))) << sent.text.toStdString();
    EXPECT_FALSE(sent.text.contains(QStringLiteral("kept"))) << sent.text.toStdString();
    ASSERT_TRUE(waitUntil([&] { return rowsOf(QStringLiteral("buyer_on_duty")).size() == 1; }));
    EXPECT_EQ(rowsOf(QStringLiteral("buyer_on_duty")).front().msgContent, QStringLiteral("有人吗"));
    // The customer's message can be stored before its acknowledgement reaches the server. Waiting
    // for zero here keeps it from being counted with the one kept after the logout, where exactly
    // 1 is expected.
    ASSERT_TRUE(waitUntil([&] { return server.keptFor(colleague) == 0; }));

    LogicManager::sharedLogicManager().logout();
    // Logging out takes a moment to reach the server. Sent too early, the next command could still
    // find the colleague signed in and be delivered instead of kept.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return signedInPins(server).isEmpty();
    }));
    // The words after the kind are left out on purpose: a text may be sent without them, and the
    // command must still succeed.
    const auto kept =
        command({QStringLiteral("send"), QStringLiteral("buyer_on_duty"), QStringLiteral("text")});
    ASSERT_TRUE(kept.ok) << kept.text.toStdString();
    EXPECT_TRUE(kept.text.contains(QStringLiteral("agent03 is not signed in"))) << kept.text.toStdString();
    EXPECT_EQ(server.keptFor(colleague), 1);
    EXPECT_EQ(server.keptFor(testsupport::kAgentPin), 0);
}

TEST_F(LocalPlatformTest, StorageFaultsFailTheNextUploadUntilCleared) {
    // The upload manager is driven directly with a record that points at the local HTTP server and
    // uses the storage's own keys, so this test needs no sign-in.
    ObxManager manager;
    auto record = std::make_shared<NSObxModel>();
    record->setObxHostName(QStringLiteral("127.0.0.1:%1").arg(services.port()));
    record->setObxAccessKey(storage.accessKey());
    record->setObxSercretkey(storage.secretKey());
    record->setObxTimeout(QStringLiteral("2"));
    manager.setObxModel(record);

    // One storage command and what a single upload must then show: its outcome, whether the object
    // exists, and the least time it may take. A minimum is used because a slow machine can only
    // add to the time.
    struct Case {
        QStringList words;
        bool succeeds;
        bool stored;
        qint64 atLeastMs;
        int held; // requests the storage still holds unanswered afterwards
    };
    // The cases depend on their order, because a fault stays in force until the next command
    // replaces it. The hang case leaves one request held, and the final "off" must both let
    // uploads succeed again and bring the held count back to 0.
    const Case cases[] = {
        {{QStringLiteral("storage"), QStringLiteral("refuse"), QStringLiteral("507")}, false, false, 0, 0},
        {{QStringLiteral("storage"), QStringLiteral("delay"), QStringLiteral("400")}, true, true, 400, 0},
        {{QStringLiteral("storage"), QStringLiteral("hang")}, false, false, 1500, 1},
        {{QStringLiteral("storage"), QStringLiteral("off")}, true, true, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        const auto switched = command(c.words);
        ASSERT_TRUE(switched.ok) << switched.text.toStdString();
        // Each case uploads under a new name, clip1.spx to clip4.spx. With a shared name, the
        // object stored by the delay case would make the hang case look as if it had stored
        // something.
        const QString name = QStringLiteral("clip%1.spx").arg(++n);
        std::optional<bool> success;
        QElapsedTimer took;
        took.start();
        manager.startUpLoad(RequestContext({}), name, 1, media.voiceClip(), name, 0,
                            [&](bool ok, const QVariant&, bool failed, bool progress, int) {
                                // The callback also reports progress, and those calls must not end
                                // the wait. The result counts as a success only when ok is set and
                                // failed is not.
                                if (!progress) {
                                    success = ok && !failed;
                                }
                            });
        ASSERT_TRUE(waitUntil([&] { return success.has_value(); }, 15000));
        EXPECT_EQ(*success, c.succeeds);
        EXPECT_GE(took.elapsed(), c.atLeastMs);
        EXPECT_EQ(storage.hasObject(name), c.stored);
        EXPECT_EQ(storage.heldCount(), c.held);
    }
}

TEST_F(LocalPlatformTest, RequestsWithoutTheRightTokenAreRefusedAndDoNothing) {
    int sent = 0;
    QObject::connect(&control, &ControlService::sent, &control, [&] { ++sent; });
    const QStringList words{QStringLiteral("send"), QStringLiteral("buyer_x"), QStringLiteral("text")};
    // One character off the right token: the last one changed, whatever it was.
    const QString right = control.token();
    // A final 0 becomes 1 and any other final character becomes 0, so the token keeps its length
    // and still differs. This catches a comparison that looks only at the length or at the
    // beginning.
    const QString nearlyRight = right.chopped(1) + (right.endsWith(u'0') ? u'1' : u'0');
    for (const QString& token : {QStringLiteral("wrong"), QString(), nearlyRight}) {
        client.setTarget(control.port(), token);
        const auto answer = command(words);
        EXPECT_FALSE(answer.ok);
        EXPECT_TRUE(answer.text.contains(QStringLiteral("token"))) << answer.text.toStdString();
    }
    // A refusal in the answer alone would not prove that nothing happened, so the sent signals are
    // counted as well. The same words then succeed with the right token, which shows that the
    // token was the reason for the refusals.
    EXPECT_EQ(sent, 0);
    client.setTarget(control.port(), control.token());
    EXPECT_TRUE(command(words).ok);
    EXPECT_EQ(sent, 1);

    QFile file(env().folder() + QStringLiteral("/control.json"));
    // The mask picks out reading and writing by the group and by others, and the result must be
    // empty. The file lets its reader command the service, so these rights matter; the owner's own
    // rights are not checked.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                    QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(LocalPlatformTest, UnknownCommandsAndBadArgumentsAreRefusedClearly) {
    struct Case {
        QStringList words;
        const char* says;
    };
    // Each row pairs a command with a fragment its refusal must contain, so the person typing
    // learns which part was wrong. Several rows sit just outside what is accepted: a count of 0, a
    // code of -1 where 0 clears the refusal, and a refusal status of 200, which means success in
    // HTTP.
    const Case cases[] = {
        {{QStringLiteral("dance")}, "unknown command"},
        {{QStringLiteral("send"), QStringLiteral("buyer_x"), QStringLiteral("song")}, "unknown kind"},
        {{QStringLiteral("send"), QStringLiteral("buyer_x")}, "CUSTOMER KIND"},
        {{QStringLiteral("burst"), QStringLiteral("buyer_x"), QStringLiteral("0"), QStringLiteral("10")},
         "COUNT"},
        {{QStringLiteral("burst"), QStringLiteral("buyer_x"), QStringLiteral("5"), QStringLiteral("fast")},
         "RATE"},
        {{QStringLiteral("deliver-twice"), QStringLiteral("yes")}, "on or off"},
        {{QStringLiteral("refuse-sign-in"), QStringLiteral("-1")}, "CODE"},
        {{QStringLiteral("storage"), QStringLiteral("delay")}, "delay MS"},
        {{QStringLiteral("storage"), QStringLiteral("refuse"), QStringLiteral("200")}, "STATUS"},
    };
    int sent = 0;
    QObject::connect(&control, &ControlService::sent, &control, [&] { ++sent; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        const auto answer = command(c.words);
        EXPECT_FALSE(answer.ok);
        EXPECT_TRUE(answer.text.contains(QLatin1String(c.says))) << answer.text.toStdString();
    }
    EXPECT_EQ(sent, 0);
}

TEST_F(LocalPlatformTest, SignInRefusedByCodeUntilCleared) {
    ASSERT_TRUE(command({QStringLiteral("refuse-sign-in"), QStringLiteral("107")}).ok);
    ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
    // The helper is called without an ASSERT because failure is wanted here: it returns the reason
    // as text, and the code set by the command must appear in it.
    const QString refusedSignIn = testsupport::signIn();
    EXPECT_TRUE(refusedSignIn.contains(QStringLiteral("107"))) << refusedSignIn.toStdString();
    ASSERT_TRUE(command({QStringLiteral("refuse-sign-in"), QStringLiteral("0")}).ok);
    EXPECT_EQ(testsupport::signIn(), QString());
}

TEST_F(LocalPlatformTest, SimulatorPictureAndVoiceClipDownloadAndDecode) {
    signIn();
    ASSERT_TRUE(command({QStringLiteral("send"), QStringLiteral("buyer_media"), QStringLiteral("voice")}).ok);
    ASSERT_TRUE(
        command({QStringLiteral("send"), QStringLiteral("buyer_media"), QStringLiteral("picture")}).ok);

    // The agent downloads the voice clip on arrival; it decodes to the two seconds of the tone.
    auto clipRow = [&]() -> std::optional<MessageDB> {
        for (const MessageDB& row : rowsOf(QStringLiteral("buyer_media"))) {
            // The row can exist before its download has finished, so a voice message counts only
            // once it has a file path. The lookup is repeated on each poll because rows are copies
            // and do not follow later changes in the store.
            if (row.isVoice.value_or(false) && !row.filePath.value_or(QString()).isEmpty()) {
                return row;
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return clipRow().has_value(); }, 15000));
    QFile clip(*clipRow()->filePath);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray clipBytes = clip.readAll();
    const std::optional<QByteArray> wave = SpeexHandler::DecodeSpeexToPCM(clipBytes);
    ASSERT_TRUE(wave.has_value());
    // Two seconds of 8000 samples at 2 bytes each are 32000 bytes, and nine tenths of that is
    // 28800. The margin allows for a little sound lost at the edges, while a clip cut short or
    // left undecoded still fails.
    EXPECT_GT(wave->size(), 2 * 8000 * 2 * 9 / 10); // nearly two seconds of 16-bit samples
    EXPECT_NEAR(SpeexHandler::getPlayerTime(clipBytes), 2.0, 0.1);
    EXPECT_EQ(clipRow()->voiceTotleSecond, 2);

    // The picture arrives as a picture message of its size.
    std::optional<MessageDB> pictureRow;
    // Only a row marked as a picture is taken, because the voice message is in the same
    // conversation. The row is copied out, so its fields can be checked after the wait.
    ASSERT_TRUE(waitUntil([&] {
        for (const MessageDB& row : rowsOf(QStringLiteral("buyer_media"))) {
            if (row.isPicture.value_or(false)) {
                pictureRow = row;
            }
        }
        return pictureRow.has_value();
    }));
    EXPECT_EQ(pictureRow->picWidth, SimulatorMedia::kPictureWidth);
    // The application's picture loader fetches and decodes it.
    std::optional<QImage> picture;
    QObject context;
    ImageLoader::shared().load(QUrl(media.pictureUrl()), &context,
                               [&](const QImage& image) { picture = image; });
    ASSERT_TRUE(waitUntil([&] { return picture.has_value(); }));
    EXPECT_EQ(picture->size(), QSize(SimulatorMedia::kPictureWidth, SimulatorMedia::kPictureHeight));
    // The size alone could not tell where the image came from. The path recorded by the picture
    // host shows that it was requested from there.
    EXPECT_TRUE(pictures.requestedPaths().contains(QStringLiteral("/ee/tql/sim/picture.jpg")));
    EXPECT_TRUE(media.pictureUrl().startsWith(services.baseUrl()));
}

TEST_F(LocalPlatformTest, AnInvitationToEvaluateIsConfirmedAndTheConfirmationStored) {
    // The evaluation handler is installed before the agent signs in, so it is already in place
    // when the invitation reaches the server.
    DemoEvaluation::install(server);
    signIn();
    const QString customer = QStringLiteral("buyer_evaluates");
    LogicManager::sharedLogicManager().qwProtocal().sendEvaluateRequest(customer, kCustomerApp,
                                                                        QStringLiteral("请评价"));
    ASSERT_TRUE(
        waitUntil([&] { return !server.received(QStringLiteral("chat_invite_evaluate")).isEmpty(); }));
    // Taking the first packet is valid because the wait above ended with a non-empty list. The
    // body is read as the server received it, so this checks what was really sent and not what the
    // client meant to send.
    const QJsonObject body = server.received(QStringLiteral("chat_invite_evaluate"))
                                 .first()
                                 .value(QStringLiteral("body"))
                                 .toObject();
    EXPECT_EQ(body.value(QStringLiteral("msg")).toString(), QStringLiteral("请评价"));
    EXPECT_EQ(body.value(QStringLiteral("customer")).toString(), customer);
    EXPECT_EQ(body.value(QStringLiteral("appId")).toString(), kCustomerApp);
    // The confirmation comes back and is stored in the customer's conversation.
    ASSERT_TRUE(waitUntil([&] { return !rowsOf(customer).empty(); }));
    EXPECT_EQ(rowsOf(customer).front().msgContent, UserDefaulManager::getLastVisitMessage());
}

} // namespace
