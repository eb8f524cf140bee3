// Chat messages end to end: the agent signs in against the local message
// server and HTTP services on loopback, a simulated customer writes every body
// kind, the agent sends, and the store is a real SQLite file, on a manual clock.
#include "CustomerSimulator.h"
#include "DemoShop.h"
#include "LoopbackPlatform.h"
#include "ObjectStorage.h"
#include "PictureHost.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/net/PeerAddress.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "platform/ui/Window.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/QwShopProtocolUtils.h"
#include "protocol/ReceiptBodies.h"
#include "testmain/CountingListener.h"
#include "testmain/TestSupport.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kPin = testsupport::kAgentPin;
const QString kCustomerApp = QStringLiteral("im.customer");

// The agent's media are the owner's alone: read, write and nothing else, for nobody else.
bool ownerOnly(const QString& path) {
    constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    return (QFileInfo(path).permissions() & kModeBits) == (QFile::ReadOwner | QFile::WriteOwner);
}

// Installed before the facade is first created; it keeps using them for the rest of the process.
testsupport::TestEnvironment& env() {
    static auto* environment = new testsupport::TestEnvironment(Reachability::kNotReachable,
                                                                testsupport::TestEnvironment::Time::Manual);
    return *environment;
}

class ChatTest : public ::testing::Test {
protected:
    void SetUp() override {
        env();
        ASSERT_EQ(platform.start(env().folder()), QString());
        storage.install(services.server());
        ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
        ASSERT_EQ(testsupport::signIn(), QString());
        store = CurrentSession::currentStore();
        ASSERT_TRUE(store);
    }

    void TearDown() override {
        env().reachability.status = Reachability::kNotReachable;
        ChatLogic::shared()->clearSendTimer();
        store.reset();
        logic().logout();
        EXPECT_TRUE(drainQueues());
    }

    static LogicManager& logic() { return LogicManager::sharedLogicManager(); }

    // Receive acknowledgements the agent sent for this server number.
    int acksFor(qint64 mid) const {
        int found = 0;
        for (const QJsonObject& message : server.received(QStringLiteral("msg_receive_ack"))) {
            for (const auto& item : message.value("body").toArray()) {
                found += item.toObject().value("mid").toInteger() == mid ? 1 : 0;
            }
        }
        return found;
    }

    int count(const QString& type) const { return int(server.receivedTypes().count(type)); }

    std::vector<MessageDB> customerRows() const {
        return store->main().fetch<MessageDB>(store::key(&MessageDB::showOwner, &UserDB::pin) ==
                                                  LogicManager::getAppPin(customerPin, kCustomerApp),
                                              {store::asc(&MessageDB::msgIdLL)});
    }

    std::optional<MessageDB> row(qint64 mid) const {
        return store->main().findFirst(&MessageDB::msgIdLL, mid);
    }

    qint64 unread() const {
        auto user = store->main().findFirst(&UserDB::pin, LogicManager::getAppPin(customerPin, kCustomerApp));
        auto session = user ? user->lastMessageRecord(store->main()) : std::nullopt;
        return session ? session->unReadCount.value_or(0) : -1;
    }

    std::optional<UserDB> customer() const {
        return store->main().findFirst(&UserDB::pin, LogicManager::getAppPin(customerPin, kCustomerApp));
    }

    void advance(qint64 ms) {
        env().clock.advance(ms);
        ASSERT_TRUE(drainQueues());
    }

    // Moves the clock a second at a time, letting the loop run in between, until
    // the predicate holds; picture transfers start a second after they are queued.
    bool advanceUntil(const std::function<bool()>& predicate, int seconds = 10) {
        for (int i = 0; i < seconds; ++i) {
            if (waitUntil(predicate, 300)) {
                return true;
            }
            advance(1000);
        }
        return waitUntil(predicate, 300);
    }

    // Runs SQL on the agent's store file over a connection of the test's own: the
    // faults below are triggers that refuse one kind of write, so a real save fails.
    void onStoreFile(const std::string& sql) const {
        SQLite::Database db(store->filePath().toStdString(), SQLite::OPEN_READWRITE);
        db.setBusyTimeout(10000);
        db.exec(sql);
    }

    // Clips served from the platform's second port (the one that plays faults) come from a host of the
    // platform's own, as the endpoints name its first: the app may fetch them there.
    void nameRawPort() { PeerAddress::setNamedHosts({services.baseUrl(), services.rawBaseUrl()}); }

    // Serves the picture distribution and upload from the HTTP services' port.
    void installPictureHost(PictureHost& pictures) {
        pictures.install(services.server());
        const QString host = QStringLiteral("127.0.0.1:%1").arg(services.port());
        UserDefaults::standardUserDefaults().setString(QStringLiteral("ObxImageHosts"), host);
        UserDefaults::standardUserDefaults().setString(QStringLiteral("ObxImageUploadHost"), host);
    }

    static inline int customers = 0;
    testsupport::LoopbackPlatform platform;
    MessageServer& server = platform.server;
    HttpServices& services = platform.services;
    ObjectStorage storage{QStringLiteral("AK-test"), QStringLiteral("SK-test")};
    // Each test talks to a customer of its own, since the agent's store lives on across tests.
    const QString customerPin = QStringLiteral("buyer%1").arg(++customers);
    CustomerSimulator customerSim{server, customerPin, kCustomerApp, kPin};
    std::shared_ptr<store::Store> store;
};

struct BodyCase {
    const char* type;
    QString content; // stored text; empty for media
    bool picture;
    bool voice;
};

TEST_F(ChatTest, EveryBodyKindDeliveredTwiceIsStoredOnceAndAcknowledgedEachTime) {
    const BodyCase cases[] = {
        {"text", QStringLiteral("你好 &lt; 在吗"), false, false},
        {"image", QString(), true, false},
        {"voice", QString(), false, true},
        {"link", QStringLiteral("http://127.0.0.1:1/item/1.html"), false, false},
        {"shake", customerPin + QStringLiteral("发送了一个震屏"), false, false},
        {"file", QStringLiteral("[文件]"), false, false},
        {"video", QStringLiteral("[视频]"), false, false},
        {"location", QStringLiteral("[位置]"), false, false},
    };
    customerSim.deliverTwice(true);
    qint64 mid = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ++mid;
        customerSim.write(mid, QLatin1String(c.type),
                          CustomerSimulator::exampleContent(QLatin1String(c.type)));
        ASSERT_TRUE(waitUntil([&] { return acksFor(mid) == 2; }));
        auto stored = row(mid);
        ASSERT_TRUE(stored);
        EXPECT_EQ(store->main().count<MessageDB>(store::key(&MessageDB::msgIdLL) == mid), 1);
        EXPECT_TRUE(stored->msgReady.value_or(false));
        EXPECT_EQ(stored->msgTmpId.value_or(QString()).size(), 36);
        EXPECT_EQ(store->main().get(stored->sender)->pin, LogicManager::getAppPin(customerPin, kCustomerApp));
        if (!c.content.isEmpty()) {
            EXPECT_EQ(stored->msgContent, c.content);
        }
        EXPECT_EQ(stored->isPicture.value_or(false), c.picture);
        EXPECT_EQ(stored->isVoice.value_or(false), c.voice);
    }
    EXPECT_EQ(row(102)->picWidth, 320);
    EXPECT_EQ(row(103)->voiceTotleSecond, 7);
    EXPECT_EQ(unread(), qint64(std::size(cases)));
}

// What a customer wrote while the agent was signed out comes right behind the answer to his next sign-in:
// it is stored and acknowledged in that sign-in, not dropped until the one after.
TEST_F(ChatTest, WhatTheCustomerWroteWhileTheAgentWasAwayIsStoredAtHisNextSignIn) {
    store.reset();
    logic().logout();
    ASSERT_TRUE(drainQueues());
    ASSERT_TRUE(waitUntil([&] { return server.connections().isEmpty(); }));
    const QList<qint64> mids{501, 502, 503, 504, 505};
    for (const qint64 mid : mids) {
        customerSim.write(mid, QStringLiteral("text"), {{"content", QStringLiteral("你在吗 %1").arg(mid)}});
    }
    const int authsBefore = count(QStringLiteral("auth"));

    ASSERT_EQ(testsupport::signIn(), QString());
    store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    EXPECT_TRUE(waitUntil([&] { return customerRows().size() == size_t(mids.size()); }))
        << customerRows().size() << " of " << mids.size() << " stored";
    for (const qint64 mid : mids) {
        EXPECT_TRUE(waitUntil([&] { return acksFor(mid) >= 1; })) << mid;
    }
    EXPECT_EQ(count(QStringLiteral("auth")), authsBefore + 1) << "stored without another sign-in";
}

// A message without a number cannot be acknowledged; one with an "ack" body holds nothing to store but
// names its number, so it is acknowledged, once, or the server would send it again at every sign-in.
TEST_F(ChatTest, MessagesWithoutNumberOrContentAreNotStoredAndOnlyThoseWithANumberAcknowledged) {
    customerSim.write(0, QStringLiteral("text"), CustomerSimulator::exampleContent(QStringLiteral("text")));
    customerSim.write(301, QStringLiteral("ack"), {});
    customerSim.write(302, QStringLiteral("text"), CustomerSimulator::exampleContent(QStringLiteral("text")));
    ASSERT_TRUE(waitUntil([&] { return acksFor(302) == 1 && acksFor(301) == 1; }));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(acksFor(0), 0);
    EXPECT_EQ(acksFor(301), 1);
    EXPECT_EQ(customerRows().size(), 1u);
}

// A reply block runs on the main thread while the socket thread waits for it. One that throws must
// not leave the socket thread waiting: the messages after it are still read and stored.
TEST_F(ChatTest, AReplyBlockThatThrowsLeavesTheSocketThreadReadingTheNextMessage) {
    server.setHandler(QStringLiteral("org_new"),
                      [](MessageServerConnection& connection, const QJsonObject& request) {
                          connection.reply(request, QStringLiteral("org_new"), QJsonObject{});
                      });
    std::atomic<bool> ran{false};
    CurrentSession::current()->protocol().sendOrgNew(JsonNumber(qint64(0)), 1, [&](const auto&) {
        ran = true;
        throw std::runtime_error("a reply block broke");
    });
    ASSERT_TRUE(waitUntil([&] { return ran.load(); }));
    customerSim.write(21, QStringLiteral("text"), CustomerSimulator::exampleContent(QStringLiteral("text")));
    ASSERT_TRUE(waitUntil([&] { return acksFor(21) == 1; }));
    EXPECT_TRUE(row(21));
}

TEST_F(ChatTest, SentTextIsFilteredAcknowledgedAndMarkedSent) {
    customerSim.write(11, QStringLiteral("text"), CustomerSimulator::exampleContent(QStringLiteral("text")));
    ASSERT_TRUE(waitUntil([&] { return customer().has_value() && unread() == 1; }));
    logic().setFilterWords({QStringLiteral("坏"), QString()});
    ChatLogic::shared()->sendMsgToUser(QStringLiteral("坏东西坏"), customer(), 1);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("chat_message")) == 1; }));
    const QJsonObject sent = server.received(QStringLiteral("chat_message")).value(0);
    EXPECT_EQ(sent.value("body").toObject().value("content").toString(), QStringLiteral("*****东西*****"));
    EXPECT_EQ(sent.value("to").toObject().value("pin").toString(), customerPin);
    const qint64 serverMid = server.lastMid();
    ASSERT_TRUE(waitUntil([&] {
        auto own = row(serverMid);
        return own && own->sendState == 0;
    }));
    EXPECT_EQ(row(serverMid)->msgTmpId, sent.value("id").toString());
    EXPECT_EQ(row(serverMid)->msgContent, QStringLiteral("*****东西*****"));
    EXPECT_EQ(unread(), 0); // answering clears the unread count
    advance(15000);
    EXPECT_EQ(row(serverMid)->sendState, 0); // the late time-out leaves it sent
}

TEST_F(ChatTest, EveryNewIdComesFromTheInstalledGenerator) {
    // One generator for every id the chat makes, so that a test (or a replay) can name them.
    auto made = std::make_shared<std::atomic<int>>(0);
    QwShopProtocolUtils::setUUIDGenerator([made] { return QStringLiteral("ID-%1").arg(++*made); });
    // A card above the customer's message gets an id of its own.
    QJsonObject content = CustomerSimulator::exampleContent(QStringLiteral("text"));
    content.insert("chatinfo", QJsonObject{{"pid", "100001"}, {"orderId", "9"}});
    customerSim.write(31, QStringLiteral("text"), content);
    auto card = [&] {
        return store->main().first<MessageDB>(store::key(&MessageDB::msgIdLL) == qint64(31) &&
                                              store::key(&MessageDB::subMsgId) == qint64(1));
    };
    ASSERT_TRUE(waitUntil([&] { return card().has_value(); }));
    EXPECT_TRUE(card()->msgTmpId.value_or(QString()).startsWith(u"ID-")) << card()->msgTmpId->toStdString();

    ChatLogic::shared()->sendMsgToUser(QStringLiteral("您好"), customer(), 1);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("chat_message")) == 1; }));
    const QString sentId = server.received(QStringLiteral("chat_message")).value(0).value("id").toString();
    EXPECT_TRUE(sentId.startsWith(u"ID-")) << sentId.toStdString();
    // The agent's own row carries the id the line went out with.
    EXPECT_TRUE(waitUntil([&] {
        return store->main().first<MessageDB>(store::key(&MessageDB::msgTmpId) == sentId).has_value();
    }));
    QwShopProtocolUtils::setUUIDGenerator(nullptr);
}

TEST_F(ChatTest, WithheldAckFailsTheTextAfterFifteenSecondsAndResendDeliversIt) {
    customerSim.write(12, QStringLiteral("text"), CustomerSimulator::exampleContent(QStringLiteral("text")));
    ASSERT_TRUE(waitUntil([&] { return customer().has_value(); }));
    customerSim.withholdAcks(true);
    ChatLogic::shared()->sendMsgToUser(QStringLiteral("稍等"), customer(), 1);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("chat_message")) == 1; }));
    auto own = [&] { return store->main().findFirst(&MessageDB::msgContent, QStringLiteral("稍等")); };
    ASSERT_TRUE(waitUntil([&] { return own() && own()->sendState == 1; }));
    advance(14000);
    EXPECT_EQ(own()->sendState, 1);
    advance(1000);
    ASSERT_TRUE(waitUntil([&] { return own()->sendState == 2; }));

    // A late acknowledgement still turns the failed row into sent.
    ChatLogic::shared()->sendMsgToUser(QStringLiteral("再等"), customer(), 1);
    auto late = [&] { return store->main().findFirst(&MessageDB::msgContent, QStringLiteral("再等")); };
    ASSERT_TRUE(waitUntil([&] { return late() && late()->sendState == 1; }));
    advance(15000);
    ASSERT_TRUE(waitUntil([&] { return late()->sendState == 2; }));
    server.push({{"type", "ack"},
                 {"ver", "4.1"},
                 {"id", late()->msgTmpId.value_or(QString())},
                 {"mid", 4242},
                 {"datetime", "2026-01-02 03:04:05"},
                 {"body", QJsonObject{{"type", "chat_message"}}}});
    ASSERT_TRUE(waitUntil([&] { return late()->sendState == 0; }));
    EXPECT_EQ(late()->msgIdLL, 4242);

    customerSim.withholdAcks(false);
    const QString firstId = own()->msgTmpId.value_or(QString());
    ChatLogic::shared()->reSendTextMsg(*own());
    ASSERT_TRUE(waitUntil([&] { return own()->sendState == 0; }));
    EXPECT_NE(own()->msgTmpId, firstId);
    EXPECT_EQ(own()->msgIdLL, server.lastMid());
    EXPECT_EQ(store->main().count<MessageDB>(store::key(&MessageDB::msgContent) == QStringLiteral("稍等")),
              1);
}

TEST_F(ChatTest, ReadReceiptsMoveTheUnreadCount) {
    struct Case {
        bool withApp;
        qint64 base;   // numbers of this round's messages start here
        qint64 readTo; // the receipt covers base + readTo
        qint64 unreadAfter;
    };
    // With or without an application id the customer's rows are found.
    for (const Case& c : {Case{false, 0, 50, 1}, Case{true, 1000, 100, 0}}) {
        SCOPED_TRACE(c.withApp);
        for (qint64 mid : {10, 40, 60}) {
            customerSim.write(mid + c.base, QStringLiteral("text"),
                              CustomerSimulator::exampleContent(QStringLiteral("text")));
        }
        ASSERT_TRUE(waitUntil([&] { return unread() == 3; }));
        customerSim.readUpTo(c.base + c.readTo, c.withApp);
        ASSERT_TRUE(waitUntil([&] { return unread() == c.unreadAfter; }));
        EXPECT_TRUE(row(c.base + 10)->readed.value_or(false));
        EXPECT_EQ(row(c.base + 60)->readed.value_or(false), c.unreadAfter == 0);
        EXPECT_TRUE(ChatLogic::shared()->readAllMsg());
        EXPECT_EQ(unread(), 0);
    }
}

TEST_F(ChatTest, HistoryPageIsStoredInOrderOnceUnderItsPartner) {
    QList<QJsonObject> page;
    for (qint64 mid = 501; mid <= 505; ++mid) {
        const bool fromAgent = mid % 2 == 0;
        page.append(customerSim.historyItem(mid, QStringLiteral("text"),
                                            {{"content", QStringLiteral("第%1条").arg(mid)}}, fromAgent));
    }
    QJsonObject encoded = customerSim.historyItem(506, QStringLiteral("text"), {{"content", "x"}}, false);
    encoded["from"] = QJsonObject{{"pin", QStringLiteral("%62") + customerPin.mid(1)}, {"app", kCustomerApp}};
    page.append(encoded);
    page.append(customerSim.historyItem(507, QStringLiteral("shake"), {}, false));
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& item : page) {
            ChatLogic::shared()->dealRemoteMsg(item, false, customerPin);
        }
    }
    const auto rows = customerRows();
    ASSERT_EQ(rows.size(), 6u);
    for (qint64 i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i].msgIdLL, 501 + i);
        EXPECT_EQ(rows[i].msgContent, QStringLiteral("第%1条").arg(501 + i));
        EXPECT_TRUE(rows[i].readed.value_or(false)); // history is never counted unread
    }
    EXPECT_EQ(store->main().get(rows[1].sender)->pin, LogicManager::getAppPin(kPin, QString()));
    EXPECT_EQ(store->main().get(rows[1].toUser)->pin, LogicManager::getAppPin(customerPin, kCustomerApp));
    EXPECT_EQ(unread(), 0);
    ASSERT_TRUE(waitUntil([&] { return acksFor(506) == 2; }));

    // The session log after sign-in arrives through the server the same way.
    customerSim.serveSessionLog({customerSim.historyItem(
        601, QStringLiteral("voice"), {{"url", "http://127.0.0.1:1/v.spx"}, {"duration", "9"}}, false)});
    ChatLogic::shared()->chat_session_log();
    ASSERT_TRUE(waitUntil([&] { return row(601).has_value(); }));
    EXPECT_EQ(row(601)->voiceTotleSecond, 9);
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("get_customer_starred_flag")) >= 1; }));
}

TEST_F(ChatTest, ReceivedVoiceClipIsDownloadedUnderItsClientIdWhenReachable) {
    env().reachability.status = Reachability::kViaWiFi;
    storage.putPublicObject(QStringLiteral("clip.spx"), "SPEEX-BYTES");
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(services.port());
    customerSim.write(701, QStringLiteral("voice"), {{"url", base + "clip.spx"}, {"duration", 3}});
    customerSim.write(702, QStringLiteral("voice"), {{"url", base + "missing.spx"}, {"duration", 4}});
    ASSERT_TRUE(waitUntil([&] { return row(701) && !row(701)->filePath.value_or(QString()).isEmpty(); }));
    const auto clip = *row(701);
    EXPECT_EQ(clip.filePath, logic().getVoiceDir() + "/" + clip.msgTmpId.value_or(QString()) + ".spx");
    QFile file(*clip.filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("SPEEX-BYTES"));
    EXPECT_TRUE(ownerOnly(*clip.filePath));
    EXPECT_EQ(clip.sendState, 0);
    EXPECT_EQ(clip.downloadNumber, 1);
    // A failed download ends too, without a file, and can be started again.
    ASSERT_TRUE(waitUntil([&] { return row(702) && row(702)->sendState == 0; }));
    EXPECT_FALSE(row(702)->filePath.has_value());
    EXPECT_FALSE(logic().downloadingUrl().contains(base + "missing.spx"));
}

TEST_F(ChatTest, ReceivedPictureIsFetchedInTheVariantForHalfTheMainWindow) {
    PictureHost pictures;
    installPictureHost(pictures);
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    pictures.addPicture(QStringLiteral("/p/half.png"), png);
    pictures.addVariant(QStringLiteral("/p/half.png"), QSize(207, 368), png);
    // A main window of another size than the phone's and than the desktop's screen.
    Window window;
    window.resize(414, 736);
    window.show();
    ASSERT_EQ(Window::mainSize(), QSize(414, 736));

    env().reachability.status = Reachability::kViaWiFi;
    const QString address = QStringLiteral("http://127.0.0.1:%1/ee/tql/p/half.png").arg(services.port());
    customerSim.write(721, QStringLiteral("image"), {{"url", address}, {"width", 30}, {"height", 20}});
    ASSERT_TRUE(advanceUntil([&] { return row(721) && row(721)->filePath.has_value(); }));
    EXPECT_TRUE(ownerOnly(*row(721)->filePath));
    EXPECT_EQ(pictures.requestedPaths(), QStringList{QStringLiteral("/ee/s207x368_tql/p/half.png")});
}

// A picture or clip whose address is a service of this machine that the endpoints do not name (the
// diagnostics console, say) is never asked for: its download ends without a file, as a failed one does.
TEST_F(ChatTest, APictureOrClipOnAnUnnamedServiceOfThisMachineIsNotFetched) {
    testsupport::CountingListener console;
    ASSERT_TRUE(console.isListening());
    env().reachability.status = Reachability::kViaWiFi;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(console.port());
    customerSim.write(741, QStringLiteral("image"),
                      {{"url", base + "/p.png"}, {"width", 30}, {"height", 20}});
    customerSim.write(742, QStringLiteral("image"),
                      {{"url", base + "/ee/tql/p.gif"}, {"width", 30}, {"height", 20}});
    customerSim.write(743, QStringLiteral("voice"), {{"url", base + "/c.spx"}, {"duration", 3}});
    for (const qint64 mid : {741, 742, 743}) {
        SCOPED_TRACE(mid);
        ASSERT_TRUE(advanceUntil(
            [&] { return row(mid) && row(mid)->downloadNumber == 1 && row(mid)->sendState == 0; }));
        EXPECT_FALSE(row(mid)->filePath.has_value());
    }
    EXPECT_EQ(console.connections(), 0);
}

// A picture or clip is kept as its message's only when its reply came whole. Sent compressed and cut short,
// with its length announced or ended by the close, it leaves the message without a file and nothing in the
// folder, its download ended so that it can be tried again; tried again and sent whole, compressed or
// not, it is kept as it was sent (a compressed file is often longer than the file itself).
TEST_F(ChatTest, AMediaFileIsKeptOnlyWhenItsReplyCameWhole) {
    nameRawPort();
    env().reachability.status = Reachability::kViaWiFi;
    QByteArray bytes(94907, Qt::Uninitialized);
    QRandomGenerator noise(94907);
    for (char& byte : bytes) {
        byte = char(noise.bounded(256));
    }
    const struct {
        qint64 mid;
        QString type;
        QString path;
        QJsonObject content;
        QString folder;
        QString suffix;
    } media[] = {
        {1501,
         QStringLiteral("image"),
         QStringLiteral("/ee/tql/p/cut.gif"),
         {{"width", 30}, {"height", 20}},
         logic().getPicDir(),
         QStringLiteral(".png")},
        {1502,
         QStringLiteral("voice"),
         QStringLiteral("/c/cut.spx"),
         {{"duration", 3}},
         logic().getVoiceDir(),
         QStringLiteral(".spx")},
    };
    const HttpServices::Wire tries[] = {
        {.coding = "gzip", .sentPercent = 50},
        {.coding = "deflate", .announced = false, .sentPercent = 50},
        {.coding = "gzip"},
    };
    for (const auto& m : media) {
        SCOPED_TRACE(m.type.toStdString());
        services.setReply(m.path, bytes, 200, "application/octet-stream");
        QJsonObject content = m.content;
        content.insert(QStringLiteral("url"), services.rawBaseUrl() + m.path);
        for (int attempt = 1; attempt <= int(std::size(tries)); ++attempt) {
            SCOPED_TRACE(attempt);
            services.setWire(tries[attempt - 1]);
            if (attempt == 1) {
                customerSim.write(m.mid, m.type, content);
            } else if (m.type == u"image") {
                ChatLogic::shared()->DownLoadMessagePic(*row(m.mid));
            } else {
                ChatLogic::shared()->DownLoadMessageVoc(*row(m.mid));
            }
            ASSERT_TRUE(advanceUntil([&] {
                return row(m.mid) && row(m.mid)->downloadNumber == attempt && row(m.mid)->sendState == 0;
            }));
            EXPECT_FALSE(logic().downloadingUrl().contains(content.value("url").toString()));
            const QString file = m.folder + u'/' + row(m.mid)->msgTmpId.value_or(QString()) + m.suffix;
            if (attempt < int(std::size(tries))) {
                EXPECT_FALSE(row(m.mid)->filePath.has_value());
                EXPECT_FALSE(QFileInfo::exists(file));
                continue;
            }
            ASSERT_EQ(row(m.mid)->filePath, file);
            QFile kept(file);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), bytes);
        }
    }
}

TEST_F(ChatTest, PictureIsUploadedThenSentAsImageOrFailedWhenTheUploadIsRefused) {
    PictureHost pictures;
    installPictureHost(pictures);
    customerSim.write(801, QStringLiteral("text"), CustomerSimulator::exampleContent(QStringLiteral("text")));
    ASSERT_TRUE(waitUntil([&] { return customer().has_value(); }));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto picture = [&](int index) {
        auto rows = store->main().fetch<MessageDB>(store::key(&MessageDB::isPicture) == true &&
                                                   store::key(&MessageDB::showOwner, &UserDB::pin) ==
                                                       LogicManager::getAppPin(customerPin, kCustomerApp));
        return int(rows.size()) > index ? std::optional<MessageDB>(rows[index]) : std::nullopt;
    };

    ChatLogic::shared()->sendImageMessage(image, customer());
    ASSERT_TRUE(picture(0));
    EXPECT_EQ(picture(0)->sendState, 1);
    EXPECT_EQ(QImage(picture(0)->filePath.value_or(QString())).size(), QSize(40, 30));
    EXPECT_TRUE(ownerOnly(picture(0)->filePath.value_or(QString())));
    advance(1000); // picture transfers wait a second before they send
    ASSERT_TRUE(waitUntil([&] { return picture(0)->sendState == 0; }));
    const QJsonObject body =
        server.received(QStringLiteral("chat_message")).value(0).value("body").toObject();
    EXPECT_EQ(body.value("type").toString(), QStringLiteral("image"));
    EXPECT_EQ(body.value("url").toString(), picture(0)->mediaUrl.value_or(QString()));
    EXPECT_FALSE(body.value("url").toString().isEmpty());
    EXPECT_EQ(body.value("width").toInt(), 40);
    EXPECT_EQ(pictures.uploads().size(), 1);

    pictures.setUploadReply(R"({"code":12,"desc":"too big"})");
    ChatLogic::shared()->sendImageMessage(image, customer());
    advance(1000);
    ASSERT_TRUE(waitUntil([&] {
        return store->main().count<MessageDB>(store::key(&MessageDB::isPicture) == true &&
                                              store::key(&MessageDB::sendState) == qint64(2)) == 1;
    })) << picture(1)->sendState.value_or(-1)
        << " " << picture(0)->sendState.value_or(-1);
    EXPECT_EQ(count(QStringLiteral("chat_message")), 1);
}

TEST_F(ChatTest, VoicePlaybackCountsSecondsOnTheRowAndEndsOrStops) {
    customerSim.write(901, QStringLiteral("voice"),
                      CustomerSimulator::exampleContent(QStringLiteral("voice")));
    ASSERT_TRUE(waitUntil([&] { return row(901).has_value(); }));
    const QString id = row(901)->msgTmpId.value_or(QString());
    const QString wav = env().folder() + QStringLiteral("/clip.wav");
    ASSERT_TRUE(testsupport::writeSilentWav(wav, 2500));
    ChatLogic& chat = *ChatLogic::shared();

    chat.playVoice(wav, id);
    ASSERT_TRUE(drainQueues());
    advance(1000);
    EXPECT_EQ(row(901)->playVoiceSecond, 1);
    advance(1000);
    EXPECT_EQ(row(901)->playVoiceSecond, 2);
    advance(600); // the end clears the count
    EXPECT_FALSE(row(901)->playVoiceSecond.has_value());
    advance(1000);
    EXPECT_FALSE(row(901)->playVoiceSecond.has_value());

    // Tapping the clip that plays stops it at 0.
    chat.playVoice(wav, id);
    ASSERT_TRUE(drainQueues());
    advance(1000);
    chat.playVoice(wav, id);
    EXPECT_EQ(row(901)->playVoiceSecond, 0);
    advance(3000);
    EXPECT_EQ(row(901)->playVoiceSecond, 0);

    // Neither a missing file nor a file that is no WAV plays.
    chat.playVoice(env().folder() + QStringLiteral("/none.wav"), id);
    QFile junk(env().folder() + QStringLiteral("/junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("RIFF....WAVEjunk");
    junk.close();
    chat.playVoice(junk.fileName(), id);
    ASSERT_TRUE(drainQueues());
    advance(2000);
    EXPECT_EQ(row(901)->playVoiceSecond, 0);
}

TEST_F(ChatTest, GoodsLinksGetACardWhateverTheSchemeIsWritten) {
    struct Case {
        qint64 mid;
        const char* text;
        bool card;
    };
    for (const Case& c : {Case{961, "http://item.vuduv.example/100001.html", true},
                          Case{962, "看看 https://item.vuduv.example/100001.html?from=app", true},
                          Case{963, "Http://item.vuduv.example/100001.html", true},
                          Case{964, "Https://item.vuduv.example/100001.html", true},
                          Case{965, "https://other.example/100001.html", false}}) {
        SCOPED_TRACE(c.text);
        QJsonObject content = CustomerSimulator::exampleContent(QStringLiteral("text"));
        content.insert("content", QString::fromUtf8(c.text));
        customerSim.write(c.mid, QStringLiteral("text"), content);
        ASSERT_TRUE(waitUntil([&] { return acksFor(c.mid) == 1; }));
        ASSERT_TRUE(row(c.mid));
        const auto card = row(c.mid)->extendInfo(store->main());
        EXPECT_EQ(card.has_value(), c.card);
        if (card) {
            EXPECT_FALSE(card->isChatInfo.value_or(true));
        }
    }
}

TEST_F(ChatTest, ChatInformationGivesAGoodsCardRowJustAboveTheMessage) {
    QJsonObject goods = CustomerSimulator::exampleContent(QStringLiteral("text"));
    goods.insert("chatinfo", QJsonObject{{"pid", "100001"}, {"orderId", "9"}});
    QJsonObject placeholder = goods;
    placeholder.insert("chatinfo", QJsonObject{{"pid", "100"}, {"orderId", "9"}});
    customerSim.deliverTwice(true);
    customerSim.write(951, QStringLiteral("text"), goods);
    customerSim.write(952, QStringLiteral("text"), placeholder);
    ASSERT_TRUE(waitUntil([&] { return acksFor(951) == 2 && acksFor(952) == 2; }));
    auto rowsOf = [&](qint64 mid) {
        return store->main().fetch<MessageDB>(store::key(&MessageDB::msgIdLL) == mid,
                                              {store::asc(&MessageDB::subMsgId)});
    };
    ASSERT_EQ(rowsOf(951).size(), 2u);
    EXPECT_EQ(rowsOf(952).size(), 1u); // placeholder goods ids make no card
    const MessageDB cardRow = rowsOf(951)[0];
    const MessageDB message = rowsOf(951)[1];
    EXPECT_EQ(cardRow.subMsgId, 1);
    EXPECT_EQ(message.subMsgId, 2);
    EXPECT_EQ(cardRow.msgDate->secsTo(*message.msgDate), 1);
    EXPECT_TRUE(cardRow.msgReady.value_or(false));
    EXPECT_NE(cardRow.msgTmpId, message.msgTmpId);
    ASSERT_TRUE(waitUntil([&] {
        auto card = rowsOf(951)[0].extendInfo(store->main());
        return card && !card->msgTitle.value_or(QString()).isEmpty();
    }));
    const auto card = *rowsOf(951)[0].extendInfo(store->main());
    EXPECT_TRUE(card.isChatInfo.value_or(false));
    EXPECT_EQ(card.msgPId, QStringLiteral("100001"));
    EXPECT_EQ(card.msgTitle, QStringLiteral("保温杯 500ml 不锈钢"));
    EXPECT_EQ(card.msgPrice, QStringLiteral("89.00"));
    EXPECT_EQ(rowsOf(951)[0].msgTmpId, cardRow.msgTmpId); // the fill keeps the client id
    EXPECT_FALSE(rowsOf(951)[1].extendInfo(store->main()).has_value());

    // The agent recommends the card's product: its address goes out as a text.
    ChatLogic::shared()->sendProductLink(rowsOf(951)[0]);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("chat_message")) == 1; }));
    for (const QJsonObject& m : server.received(QStringLiteral("chat_message"))) {
        EXPECT_EQ(m.value("body").toObject().value("content").toString(), card.msgUrl.value_or(QString()));
    }
}

TEST_F(ChatTest, EvaluationConfirmationStoresTheEchoAndATipASecondLater) {
    ChatLogic::shared()->receiveEvaluateSendMsg(QString(), QStringLiteral("已邀请评价"), customerPin,
                                                kCustomerApp, QStringLiteral("2020-01-01 00:00:00"));
    const auto rows = store->main().fetch<MessageDB>(store::key(&MessageDB::showOwner, &UserDB::pin) ==
                                                         LogicManager::getAppPin(customerPin, kCustomerApp),
                                                     {store::asc(&MessageDB::msgDate)});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].msgContent, QStringLiteral("感谢对我们的支持、请点击小红心对本次服务做评价。"));
    EXPECT_EQ(store->main().get(rows[0].sender)->pin, LogicManager::getAppPin(kPin, QString()));
    EXPECT_EQ(rows[0].sendState, 0);
    EXPECT_EQ(rows[0].msgDate->secsTo(*rows[1].msgDate), 1);
    EXPECT_TRUE(rows[1].isTransferTip.value_or(false));
    EXPECT_EQ(rows[1].showTip(store->main())->tipContent, QStringLiteral("已邀请评价"));
    EXPECT_EQ(unread(), 0);
}

TEST_F(ChatTest, NoticeReadReceiptMarksTheNoticeAndRecountsItsGroup) {
    const qint64 base = 2000 + 10 * customers;
    server.push(DemoShop::singleNotice(base + 1, QStringLiteral("活动"), QStringLiteral("满减"), 5));
    server.push(DemoShop::singleNotice(base + 2, QStringLiteral("活动"), QStringLiteral("新品"), 5));
    auto group = [&] { return store->main().findFirst(&SystemMessageGroupDB::goupType, qint64(5)); };
    ASSERT_TRUE(waitUntil([&] {
        return store->main().count<SystemMessageDB>(store::key(&SystemMessageDB::msgIdLL) >= base + 1 &&
                                                    store::key(&SystemMessageDB::msgIdLL) <= base + 2) == 2;
    }));
    const qint64 before = group()->unreadNumber.value_or(0);
    ASSERT_GE(before, 2);
    CustomerSimulator(server, QLatin1String(DemoShop::kServerPin), QStringLiteral("vu.ruvozi"), kPin)
        .readUpTo(base + 1, false);
    ASSERT_TRUE(waitUntil(
        [&] { return store->main().findFirst(&SystemMessageDB::msgIdLL, base + 1)->isRead == true; }));
    EXPECT_NE(store->main().findFirst(&SystemMessageDB::msgIdLL, base + 2)->isRead, true);
    EXPECT_EQ(group()->unreadNumber, before - 1); // the other unread notice still counts
}

TEST_F(ChatTest, VoiceClipFetchedBeforePlayingAnswersOnceWithoutWaitingInALoop) {
    storage.putPublicObject(QStringLiteral("tap.spx"), "TAP-BYTES");
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(services.port());
    customerSim.write(1101, QStringLiteral("voice"), {{"url", base + "tap.spx"}, {"duration", 2}});
    customerSim.write(1102, QStringLiteral("voice"), {{"url", base + "gone.spx"}, {"duration", 2}});
    ASSERT_TRUE(waitUntil([&] { return row(1101) && row(1102); }));
    EXPECT_FALSE(row(1101)->filePath.has_value()); // unreachable: nothing fetched on arrival
    std::vector<bool> answers;
    ChatLogic::shared()->DownLoadMessageVocSyc(*row(1101), [&](bool written) { answers.push_back(written); });
    ChatLogic::shared()->DownLoadMessageVocSyc(*row(1102), [&](bool written) { answers.push_back(written); });
    EXPECT_TRUE(answers.empty()); // it returns at once
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(std::count(answers.begin(), answers.end(), true), 1);
    QFile file(row(1101)->filePath.value_or(QString()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("TAP-BYTES"));
    advance(60000); // the time-out after an answer changes nothing
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(ChatTest, NoticeReadReceiptsGoOutUnchangedAsOneLine) {
    const QString notices = QLatin1String(DemoShop::kServerPin);
    MsgReadRecvAckItem first;
    first.sender = notices;
    first.mid = 31;
    MsgReadRecvAckItem second;
    second.sender = notices;
    second.app = QStringLiteral("vu.ruvozi");
    second.mid = 32;
    MsgReadRecvAckItem unnumbered; // a single read receipt would drop it; the notice centre's list keeps it
    unnumbered.sender = notices;
    const auto before = server.received(QStringLiteral("msg_read_ack")).size();
    ChatLogic::shared()->readAllSystemMsg({first, second, unnumbered});
    ASSERT_TRUE(
        waitUntil([&] { return server.received(QStringLiteral("msg_read_ack")).size() == before + 1; }));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(server.received(QStringLiteral("msg_read_ack")).size(), before + 1);
    const QJsonArray expected{QJsonObject{{"sender", notices}, {"mid", 31}},
                              QJsonObject{{"sender", notices}, {"app", "vu.ruvozi"}, {"mid", 32}},
                              QJsonObject{{"sender", notices}, {"mid", 0}}};
    EXPECT_EQ(server.received(QStringLiteral("msg_read_ack")).back().value("body").toArray(), expected);
}

TEST_F(ChatTest, FeedbackUploadsItsPicturesInOrderThenSendsTheirLinks) {
    PictureHost pictures;
    installPictureHost(pictures);
    // Every uploaded picture has an address of its own, though all are uploaded under one name.
    const QString addresses = QStringLiteral("http://127.0.0.1:%1/ee/tql").arg(services.port());
    QImage wide(40, 30, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QImage tall(20, 50, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    struct Case {
        const char* name;
        QList<QImage> pics;
        bool refuseSecond; // the picture service refuses the second upload
        bool serviceFails; // the feedback service answers with an HTTP error
        bool accepted;
        bool sent;       // the feedback request reached the service
        qsizetype links; // the first uploads whose addresses the links text carries
        qsizetype uploads;
    };
    const Case cases[] = {
        {"two pictures", {wide, tall}, false, false, true, true, 2, 2},
        {"no picture", {}, false, false, true, true, 0, 0},
        {"second picture refused", {wide, tall}, true, false, false, false, 0, 2},
        {"picture that is no image", {wide, QImage()}, false, false, false, false, 0, 1},
        {"service refuses", {wide}, false, true, false, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.clearReceived();
        services.setFault(c.serviceFails ? HttpServices::Fault::HttpError : HttpServices::Fault::None);
        pictures.setUploadReply({});
        const qsizetype before = pictures.uploads().size();
        std::vector<bool> answers;
        ChatLogic::shared()->sendFeedBack(QStringLiteral("界面很好用"), QStringLiteral("13800000000"), c.pics,
                                          [&](bool accepted) { answers.push_back(accepted); });
        if (c.refuseSecond) {
            ASSERT_TRUE(advanceUntil([&] { return pictures.uploads().size() == before + 1; }));
            pictures.setUploadReply(R"({"code":12,"desc":"too big"})");
        }
        ASSERT_TRUE(advanceUntil([&] { return !answers.empty(); }));
        ASSERT_TRUE(drainQueues());
        EXPECT_EQ(answers, std::vector<bool>{c.accepted});
        const auto uploads = pictures.uploads().mid(before);
        ASSERT_EQ(uploads.size(), c.uploads);
        QString outlink;
        for (qsizetype i = 0; i < uploads.size(); ++i) {
            EXPECT_EQ(QImage::fromData(uploads[i].picture).size(), c.pics[i].size()) << i;
            if (i < c.links) {
                outlink += u',' + addresses + uploads[i].path;
            }
        }
        if (c.links == 2) {
            EXPECT_NE(uploads[0].path, uploads[1].path);
        }
        const auto requests = services.received(QStringLiteral("/mobile/log/api"));
        ASSERT_EQ(requests.size(), c.sent ? 1 : 0);
        if (!c.sent) {
            continue;
        }
        const QUrlQuery& query = requests[0].query;
        auto value = [&](const char* key) {
            return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
        };
        EXPECT_EQ(value("ptype"), QStringLiteral("submit_feed_back"));
        EXPECT_TRUE(query.hasQueryItem(QStringLiteral("outlink")));
        EXPECT_EQ(value("outlink"), outlink);
        EXPECT_EQ(value("contact"), QStringLiteral("13800000000"));
        EXPECT_EQ(value("pin"), kPin);
        const QString content = value("content");
        EXPECT_TRUE(content.startsWith(QStringLiteral("用户意见:界面很好用 ；手机型号:")))
            << content.toStdString();
        EXPECT_TRUE(content.contains(QStringLiteral("/系统名称:"))) << content.toStdString();
        EXPECT_TRUE(content.contains(QStringLiteral(" ；软件版本:"))) << content.toStdString();
    }
    services.clearFault();
}

TEST_F(ChatTest, PictureUploadProgressReachesTheRowWhileItIsSending) {
    PictureHost pictures;
    installPictureHost(pictures);
    customerSim.write(1301, QStringLiteral("text"),
                      CustomerSimulator::exampleContent(QStringLiteral("text")));
    ASSERT_TRUE(waitUntil([&] { return customer().has_value(); }));
    // Noise hardly compresses, so the upload goes out in several pieces.
    QImage image(1200, 1200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.width());
    }
    auto picture = [&] {
        auto rows = store->main().fetch<MessageDB>(store::key(&MessageDB::isPicture) == true &&
                                                   store::key(&MessageDB::showOwner, &UserDB::pin) ==
                                                       LogicManager::getAppPin(customerPin, kCustomerApp));
        return rows.empty() ? std::nullopt : std::optional<MessageDB>(rows.front());
    };
    struct Seen {
        qint64 sendState;
        qint64 loadPercent;
        bool hasAddress;
    };
    std::vector<Seen> seen;
    const int token = store->addObserver([&](const store::StoreChanges&) {
        if (auto row = picture()) {
            seen.push_back({row->sendState.value_or(-1), row->loadPercent.value_or(0),
                            !row->mediaUrl.value_or(QString()).isEmpty()});
        }
    });
    ChatLogic::shared()->sendImageMessage(image, customer());
    ASSERT_TRUE(advanceUntil([&] { return picture() && picture()->sendState == 0; }));
    store->removeObserver(token);
    std::vector<qint64> progress;
    for (const Seen& state : seen) {
        if (!state.hasAddress && state.loadPercent > 0) {
            EXPECT_EQ(state.sendState, 1);
            progress.push_back(state.loadPercent);
        }
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LT(progress.front(), 100);
    EXPECT_EQ(picture()->loadPercent, 100);
    EXPECT_EQ(pictures.uploads().size(), 1);
}

TEST_F(ChatTest, OrderCardIsFilledFromTheOrderServiceAndKeepsItsClientId) {
    // The demo shop's orders belong to this customer.
    CustomerSimulator buyer(server, QStringLiteral("buyer_li"), kCustomerApp, kPin);
    struct Case {
        qint64 mid;
        const char* orderId;
        bool filled; // false: the order is another customer's, so the service refuses it
    };
    for (const Case& c : {Case{1201, "20260106003", true}, Case{1202, "20260106002", false}}) {
        SCOPED_TRACE(c.orderId);
        QJsonObject content = CustomerSimulator::exampleContent(QStringLiteral("text"));
        content.insert("chatinfo", QJsonObject{{"orderId", QLatin1String(c.orderId)}});
        const auto asked = services.received(QStringLiteral("/request.do")).size();
        buyer.write(c.mid, QStringLiteral("text"), content);
        ASSERT_TRUE(
            waitUntil([&] { return services.received(QStringLiteral("/request.do")).size() == asked + 1; }));
        const auto request = services.received(QStringLiteral("/request.do")).back().query;
        EXPECT_EQ(request.queryItemValue(QStringLiteral("orderId")), QLatin1String(c.orderId));
        EXPECT_EQ(request.queryItemValue(QStringLiteral("pin")), QStringLiteral("buyer_li"));
        auto cardRow = [&] {
            return store->main().first<MessageDB>(store::key(&MessageDB::msgIdLL) == c.mid &&
                                                  store::key(&MessageDB::subMsgId) == qint64(1));
        };
        auto card = [&] { return cardRow() ? cardRow()->extendInfo(store->main()) : std::nullopt; };
        if (c.filled) {
            ASSERT_TRUE(waitUntil([&] { return card() && !card()->msgTitle.value_or(QString()).isEmpty(); }));
            EXPECT_EQ(card()->msgPrice, QStringLiteral("227.90"));
            EXPECT_EQ(card()->msgTitle, QStringLiteral("预售订单"));
            EXPECT_EQ(card()->msgImage, services.baseUrl() + QStringLiteral("/img/100003.jpg"));
            EXPECT_FALSE(card()->msgUrl.has_value()); // an order has no goods page
        } else {
            ASSERT_TRUE(waitUntil([&] { return card().has_value(); }));
            ASSERT_TRUE(drainQueues());
            EXPECT_FALSE(card()->msgTitle.has_value());
            EXPECT_FALSE(card()->msgPrice.has_value());
        }
        EXPECT_EQ(card()->msgOrder, QLatin1String(c.orderId));
        EXPECT_TRUE(card()->isChatInfo.value_or(false));
        // An order fill keeps the card row's own client id.
        EXPECT_EQ(cardRow()->msgTmpId.value_or(QString()).size(), 36);
    }
}

TEST_F(ChatTest, VoiceClipFetchThatNeverEndsAnswersNoAfterSixtySeconds) {
    // The raw port holds every answer back for two minutes.
    services.setFault(HttpServices::Fault::Slow, 200, 120000);
    nameRawPort();
    customerSim.write(1401, QStringLiteral("voice"),
                      {{"url", services.rawBaseUrl() + QStringLiteral("/stalled.spx")}, {"duration", 2}});
    ASSERT_TRUE(waitUntil([&] { return row(1401).has_value(); }));
    std::vector<bool> answers;
    ChatLogic::shared()->DownLoadMessageVocSyc(*row(1401), [&](bool written) { answers.push_back(written); });
    ASSERT_TRUE(waitUntil([&] { return !services.received(QStringLiteral("/stalled.spx")).empty(); }));
    advance(59999);
    EXPECT_TRUE(answers.empty());
    // The transfer's own time-out would answer only through the main loop: an
    // answer at the very tick is the wait's own bound.
    env().clock.advance(1);
    EXPECT_EQ(answers, std::vector<bool>{false});
    advance(61000); // the held-back answer changes nothing
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_FALSE(row(1401)->filePath.has_value());
}

TEST_F(ChatTest, ASendWhoseSaveFailsSendsNoLineAndTheRowShowsFailed) {
    PictureHost pictures;
    installPictureHost(pictures);
    customerSim.write(1501, QStringLiteral("text"),
                      CustomerSimulator::exampleContent(QStringLiteral("text")));
    ASSERT_TRUE(waitUntil([&] { return customer().has_value(); }));
    // Every save that marks a row sending fails.
    onStoreFile("CREATE TRIGGER refuse_sending BEFORE UPDATE OF sendState ON MessageDB "
                "WHEN NEW.sendState = 1 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ChatLogic::shared()->sendMsgToUser(QStringLiteral("存不下"), customer(), 1);
    EXPECT_FALSE(store->main().findFirst(&MessageDB::msgContent, QStringLiteral("存不下")));

    // A picture's upload ends in the save that sends it: that save fails, so the row fails.
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ChatLogic::shared()->sendImageMessage(image, customer());
    auto picture = [&] {
        return store->main().first<MessageDB>(store::key(&MessageDB::isPicture) == true &&
                                              store::key(&MessageDB::showOwner) == store::refTo(*customer()));
    };
    ASSERT_TRUE(picture());
    advance(1000); // picture transfers wait a second before they send
    ASSERT_TRUE(advanceUntil([&] { return picture()->sendState == 2; }));
    EXPECT_EQ(pictures.uploads().size(), 1);

    // Once saves succeed again, a text goes out, is acknowledged and ends sent; the lines
    // leave in order, so no line of the failed sends can still be on its way.
    onStoreFile("DROP TRIGGER refuse_sending");
    ChatLogic::shared()->sendMsgToUser(QStringLiteral("存得下"), customer(), 1);
    auto sent = [&] { return store->main().findFirst(&MessageDB::msgContent, QStringLiteral("存得下")); };
    ASSERT_TRUE(waitUntil([&] { return sent() && sent()->sendState == 0; }));
    const QList<QJsonObject> lines = server.received(QStringLiteral("chat_message"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value("body").toObject().value("content").toString(), QStringLiteral("存得下"));
    EXPECT_EQ(lines[0].value("id").toString(), sent()->msgTmpId);
    EXPECT_EQ(sent()->msgIdLL, server.lastMid());
    EXPECT_EQ(picture()->sendState, 2);
}

TEST_F(ChatTest, AGroupThatFailsIsStoredOneByOneAndStartsEachDownloadOnce) {
    env().reachability.status = Reachability::kViaWiFi;
    services.setReply(QStringLiteral("/clips/a.spx"), "SPEEX-A", 200, "audio/speex");
    services.setReply(QStringLiteral("/clips/b.spx"), "SPEEX-B", 200, "audio/speex");
    // The middle message of the group cannot be stored: the group's save fails and its
    // messages are handled again one at a time.
    onStoreFile("CREATE TRIGGER refuse_1602 BEFORE INSERT ON MessageDB "
                "WHEN NEW.msgIdLL = 1602 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    server.setJoinLines(3); // the three lines arrive in one piece, so they are handled as one group
    nameRawPort();
    customerSim.write(1601, QStringLiteral("voice"),
                      {{"url", services.rawBaseUrl() + "/clips/a.spx"}, {"duration", 3}});
    customerSim.write(1602, QStringLiteral("text"),
                      CustomerSimulator::exampleContent(QStringLiteral("text")));
    customerSim.write(1603, QStringLiteral("voice"),
                      {{"url", services.rawBaseUrl() + "/clips/b.spx"}, {"duration", 4}});
    auto downloaded = [&](qint64 mid) {
        return row(mid) && !row(mid)->filePath.value_or(QString()).isEmpty();
    };
    ASSERT_TRUE(waitUntil([&] { return downloaded(1601) && downloaded(1603); }));
    ASSERT_TRUE(waitUntil([&] { return acksFor(1601) == 1 && acksFor(1603) == 1; }));
    onStoreFile("DROP TRIGGER refuse_1602");
    server.setJoinLines(0);
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(services.received(QStringLiteral("/clips/a.spx")).size(), 1);
    EXPECT_EQ(services.received(QStringLiteral("/clips/b.spx")).size(), 1);
    EXPECT_EQ(row(1601)->downloadNumber, 1);
    EXPECT_EQ(row(1603)->downloadNumber, 1);
    EXPECT_FALSE(row(1602));
    EXPECT_EQ(acksFor(1602), 0); // not stored, so not acknowledged: the server sends it again
    EXPECT_EQ(unread(), 2);
}

TEST_F(ChatTest, MessagesStoredTogetherAreAcknowledgedTogetherInOneLine) {
    const int before = count(QStringLiteral("msg_receive_ack"));
    server.setJoinLines(4); // the four lines arrive in one piece, so they are stored as one group
    for (qint64 mid = 1651; mid <= 1654; ++mid) {
        customerSim.write(mid, QStringLiteral("text"),
                          CustomerSimulator::exampleContent(QStringLiteral("text")));
    }
    ASSERT_TRUE(waitUntil([&] {
        return acksFor(1651) == 1 && acksFor(1652) == 1 && acksFor(1653) == 1 && acksFor(1654) == 1;
    }));
    server.setJoinLines(0);
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(count(QStringLiteral("msg_receive_ack")) - before, 1);
    for (qint64 mid = 1651; mid <= 1654; ++mid) {
        EXPECT_TRUE(row(mid)) << mid;
    }
    EXPECT_EQ(unread(), 4);
}

TEST_F(ChatTest, EveryStatementOfTheReceivePathUsesAnIndexWhateverTheHistory) {
    customerSim.write(1701, QStringLiteral("text"),
                      CustomerSimulator::exampleContent(QStringLiteral("text")));
    ASSERT_TRUE(waitUntil([&] { return acksFor(1701) == 1; }));
    // A long history with this customer, of every kind of row the duplicate test must tell apart.
    constexpr int kHistory = 3000;
    ASSERT_TRUE(store->write([&](store::WriteContext& w) {
        const auto partner = w.findFirst(&UserDB::pin, LogicManager::getAppPin(customerPin, kCustomerApp));
        ASSERT_TRUE(partner);
        for (int i = 0; i < kHistory; ++i) {
            MessageDB m;
            m.msgIdLL = i % 3 == 0 ? 0 : 100000 + i; // own rows before their ack among them
            m.subMsgId = i % 7 == 0 ? std::optional<qint64>(1) : std::nullopt;
            m.msgContent = QStringLiteral("历史 %1").arg(i);
            m.msgDate = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000 + qint64(i) * 1000);
            m.showOwner = store::refTo(*partner);
            m.sender = store::refTo(*partner);
            m.readed = true;
            m.msgReady = true;
            w.insert(m);
        }
    }));

    std::mutex mutex;
    std::map<std::string, int> mostSteps; // statement text -> the most steps one run took
    // The statements of the socket queue, where incoming messages are stored; the main
    // thread's own saves (the sign-in's plugin list, say) are no part of the receive path.
    store->traceWriter([&](const char* sql, int steps) {
        if (!SerialQueue::socketQueue().isCurrent()) {
            return;
        }
        std::lock_guard lock(mutex);
        int& most = mostSteps[sql];
        most = std::max(most, steps);
    });
    QJsonObject withCard = CustomerSimulator::exampleContent(QStringLiteral("text"));
    withCard.insert("chatinfo", QJsonObject{{"pid", "100001"}});
    customerSim.deliverTwice(true); // the second copy of each is a duplicate
    customerSim.write(1702, QStringLiteral("text"), withCard);
    customerSim.write(1703, QStringLiteral("image"),
                      CustomerSimulator::exampleContent(QStringLiteral("image")));
    customerSim.write(1704, QStringLiteral("link"),
                      CustomerSimulator::exampleContent(QStringLiteral("link")));
    customerSim.write(1705, QStringLiteral("voice"),
                      CustomerSimulator::exampleContent(QStringLiteral("voice")));
    ASSERT_TRUE(waitUntil([&] { return acksFor(1702) == 2 && acksFor(1705) == 2; }));
    store->traceWriter({});

    SQLite::Database db(store->filePath().toStdString(), SQLite::OPEN_READONLY);
    const QStringList singleRecords{QStringLiteral("ReplyFirstDB"), QStringLiteral("ReplyLeaveDB"),
                                    QStringLiteral("ReplyHuangDB")};
    int planned = 0;
    for (const auto& [sql, steps] : mostSteps) {
        const QString text = QString::fromStdString(sql).trimmed();
        if (!text.startsWith(QLatin1String("SELECT")) && !text.startsWith(QLatin1String("UPDATE")) &&
            !text.startsWith(QLatin1String("DELETE")) && !text.startsWith(QLatin1String("INSERT"))) {
            continue; // BEGIN, COMMIT
        }
        ++planned;
        SQLite::Statement plan(db, "EXPLAIN QUERY PLAN " + sql);
        while (plan.executeStep()) {
            const QString detail = QString::fromStdString(plan.getColumn(3).getString());
            // A SCAN reads a whole table (or the whole of an index of it). The automatic
            // replies are entities of one record each: reading one whole is reading its row.
            if (!detail.startsWith(QLatin1String("SCAN ")) || detail == QLatin1String("SCAN CONSTANT ROW")) {
                continue;
            }
            const QString table = detail.section(QLatin1Char(' '), 1, 1);
            if (singleRecords.contains(table)) {
                EXPECT_LE(db.execAndGet("SELECT count(*) FROM " + table.toStdString()).getInt(), 1) << sql;
                continue;
            }
            ADD_FAILURE() << sql << "\n  " << detail.toStdString();
        }
        // A statement that reads along the customer's history takes steps by the thousand.
        EXPECT_LT(steps, kHistory / 10) << sql;
    }
    EXPECT_GT(planned, 5);
}

} // namespace
