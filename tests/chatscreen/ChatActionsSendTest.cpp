// The agent's own messages through the chat's presenter, without a window: the
// agent signed in against the local message server and HTTP services on
// loopback, a real store file and the manual clock for the send time-out.
#include "CustomerSimulator.h"
#include "LoopbackPlatform.h"
#include "ObjectStorage.h"
#include "PictureHost.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "presenter/chat/ChatActions.h"
#include "testmain/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kCustomerApp = QStringLiteral("im.customer");

// Installed before the facade is first created; it keeps using them for the rest of the process.
testsupport::TestEnvironment& env() {
    static auto* environment = new testsupport::TestEnvironment(Reachability::kNotReachable,
                                                                testsupport::TestEnvironment::Time::Manual);
    return *environment;
}

class ChatActionsSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        env();
        ASSERT_EQ(platform.start(env().folder()), QString());
        storage.install(platform.services.server());
        pictures.install(platform.services.server());
        const QString host = QStringLiteral("127.0.0.1:%1").arg(platform.services.port());
        UserDefaults::standardUserDefaults().setString(QStringLiteral("ObxImageHosts"), host);
        UserDefaults::standardUserDefaults().setString(QStringLiteral("ObxImageUploadHost"), host);
        ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
        ASSERT_EQ(testsupport::signIn(), QString());
        store = CurrentSession::currentStore();
        ASSERT_TRUE(store);
        // The customer writes first, so that the agent has a conversation with him.
        customerSim.write(++mids, QStringLiteral("text"),
                          CustomerSimulator::exampleContent(QStringLiteral("text")));
        ASSERT_TRUE(waitUntil([&] { return customer().has_value(); }));
        actions = std::make_unique<ChatActions>(CurrentSession::current(), *customer());
        QObject::connect(actions.get(), &ChatActions::sendStarted,
                         [this](store::ObjectId row, const QString& id) { started.emplace_back(row, id); });
    }

    void TearDown() override {
        actions.reset();
        ChatLogic::shared()->clearSendTimer();
        store.reset();
        LogicManager::sharedLogicManager().logout();
        EXPECT_TRUE(drainQueues());
    }

    std::optional<UserDB> customer() const {
        return store->main().findFirst(&UserDB::pin, LogicManager::getAppPin(customerPin, kCustomerApp));
    }

    std::optional<MessageDB> row(store::ObjectId id) const { return store->main().get<MessageDB>(id); }

    // The chat messages to this test's customer, in the order they arrived.
    QList<QJsonObject> lines() const {
        QList<QJsonObject> found;
        for (const QJsonObject& line : platform.server.received(QStringLiteral("chat_message"))) {
            if (line.value("to").toObject().value("pin").toString() == customerPin) {
                found << line;
            }
        }
        return found;
    }

    void advance(qint64 ms) {
        env().clock.advance(ms);
        ASSERT_TRUE(drainQueues());
    }

    // The picture's upload starts a second after it is queued.
    bool advanceUntil(const std::function<bool()>& predicate) {
        for (int i = 0; i < 10; ++i) {
            if (waitUntil(predicate, 300)) {
                return true;
            }
            advance(1000);
        }
        return waitUntil(predicate, 300);
    }

    // A recommended-goods card row in the customer's conversation, pointing at the address.
    store::ObjectId goodsCard(const QString& address) {
        MessageDB message;
        message.msgIdLL = ++mids;
        message.subMsgId = 1;
        message.msgReady = true;
        message.msgDate = QDateTime::currentDateTime();
        message.showOwner = store::refTo(*customer());
        message.sender = store::refTo(*customer());
        EXPECT_TRUE(store->write([&](store::WriteContext& w) {
            w.insert(message);
            MessageExtendInfoDB card;
            card.isChatInfo = true;
            card.msgUrl = address;
            card.owerMsg = store::Ref<MessageDB>(message.id);
            w.insert(card);
        }));
        return message.id;
    }

    static inline int customers = 0;
    // The customer's numbers, far above those the server gives the agent's lines and heartbeats in their
    // acknowledgements: a sent row numbered as a customer's row of the same chat would not be saved.
    static inline qint64 mids = 1'000'000;
    testsupport::LoopbackPlatform platform;
    ObjectStorage storage{QStringLiteral("AK-test"), QStringLiteral("SK-test")};
    PictureHost pictures;
    const QString customerPin = QStringLiteral("sendbuyer%1").arg(++customers);
    CustomerSimulator customerSim{platform.server, customerPin, kCustomerApp, testsupport::kAgentPin};
    std::shared_ptr<store::Store> store;
    std::unique_ptr<ChatActions> actions;
    std::vector<std::pair<store::ObjectId, QString>> started;
};

TEST_F(ChatActionsSendTest, EachSendAnnouncesItsRowWithTheIdItsLineCarries) {
    const QString address = QStringLiteral("http://item.shop.example/100001.html");
    const store::ObjectId card = goodsCard(address);
    const struct {
        const char* name;
        std::function<QString()> send;
        QString content;
    } cases[] = {
        {"text", [&] { return actions->send(QStringLiteral("您好")); }, QStringLiteral("您好")},
        {"goods card's address", [&] { return actions->sendProductLink(card); }, address},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        started.clear();
        const int before = int(lines().size());
        const QString id = c.send();
        ASSERT_FALSE(id.isEmpty());
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].second, id);
        ASSERT_TRUE(waitUntil([&] { return lines().size() == before + 1; }));
        const QJsonObject line = lines().last();
        EXPECT_EQ(line.value("id").toString(), id);
        EXPECT_EQ(line.value("body").toObject().value("content").toString(), c.content);
        // The announced row is the one the line went out for, and the server's answer reaches it.
        ASSERT_TRUE(
            waitUntil([&] { return row(started[0].first) && row(started[0].first)->sendState == 0; }));
        EXPECT_EQ(row(started[0].first)->msgTmpId, id);
        EXPECT_EQ(row(started[0].first)->msgContent, c.content);
    }
    // A row that is not there sends nothing and announces nothing.
    started.clear();
    EXPECT_TRUE(actions->sendProductLink(card + 1000).isEmpty());
    EXPECT_TRUE(started.empty());
}

TEST_F(ChatActionsSendTest, AWithheldAcknowledgementTurnsTheAnnouncedRowFailedAfterFifteenSeconds) {
    customerSim.withholdAcks(true);
    const QString id = actions->send(QStringLiteral("稍等"));
    ASSERT_EQ(started.size(), 1u);
    const store::ObjectId sent = started[0].first;
    ASSERT_TRUE(waitUntil([&] { return lines().size() == 1; }));
    EXPECT_EQ(lines().last().value("id").toString(), id);
    EXPECT_EQ(row(sent)->sendState, 1);
    advance(14000);
    EXPECT_EQ(row(sent)->sendState, 1);
    advance(1000);
    EXPECT_TRUE(waitUntil([&] { return row(sent)->sendState == 2; }));
}

TEST_F(ChatActionsSendTest, ResendOfATextAndOfAPictureTakesTheSameRouteAndSendsTheSameBodyAgain) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const struct {
        const char* name;
        std::function<QString()> send;
    } cases[] = {
        {"text", [&] { return actions->send(QStringLiteral("在吗")); }},
        {"picture", [&] { return actions->sendPicture(image); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        customerSim.withholdAcks(true);
        started.clear();
        const int before = int(lines().size());
        ASSERT_FALSE(c.send().isEmpty());
        ASSERT_EQ(started.size(), 1u);
        const store::ObjectId sent = started[0].first;
        // A picture's line leaves once its upload has ended.
        ASSERT_TRUE(advanceUntil([&] { return lines().size() == before + 1; }));
        const QJsonObject first = lines().last();
        advance(15000);
        ASSERT_TRUE(waitUntil([&] { return row(sent)->sendState == 2; }));

        customerSim.withholdAcks(false);
        started.clear();
        const QString again = actions->resend(sent);
        ASSERT_FALSE(again.isEmpty());
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0], std::make_pair(sent, again));
        ASSERT_TRUE(waitUntil([&] { return lines().size() == before + 2; }));
        const QJsonObject second = lines().last();
        EXPECT_EQ(second.value("id").toString(), again);
        EXPECT_NE(again, first.value("id").toString());
        EXPECT_EQ(second.value("body").toObject(), first.value("body").toObject());
        ASSERT_TRUE(waitUntil([&] { return row(sent)->sendState == 0; }));
        EXPECT_EQ(row(sent)->msgTmpId, again);
    }
    EXPECT_EQ(pictures.uploads().size(), 1);
}

} // namespace
