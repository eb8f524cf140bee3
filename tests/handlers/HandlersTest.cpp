// The message handlers as the session runs them: each line is handed to the dispatcher on the socket
// queue, the handlers bound to a real session store into its real SQLite store, and what the client
// then tells the server is read, line by line, at a scripted far end.
#include "LinePeer.h"
#include "LoopbackPlatform.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/OrgGroupDB.h"
#include "DBModel/ReplyFirstDB.h"
#include "DBModel/ShopDB.h"
#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemMessageDBExpand.h"
#include "LogicManager/UserDefaulManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/MessageModel.h"
#include "protocol/MessageModelDispatcher.h"
#include "protocol/NoticeBodies.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SessionFacts.h"
#include "testmain/TestSupport.h"

#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <stdexcept>

using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kAgent = QStringLiteral("agent");
const QString kShopApp = QStringLiteral("waimai");
const QString kMateApp = QStringLiteral("vu.ruvozi");
const QString kSelfStatusChanged = QStringLiteral("selfStatusChanged");
const QString kOrgTreeStored = QStringLiteral("orgTreeStored");
const QString kRemoteSessionsStored = QStringLiteral("remoteSessionsStored");

// Each test's clock starts a day after the last one: the new-message sound keeps its gap for the whole
// process, and a ring of one test must not silence the next test's.
QDateTime nextDay() {
    static int day = 0;
    return QDateTime(QDate(2031, 1, 1).addDays(++day), QTime(10, 0));
}

class HandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(agent_.store);
        session_ = CurrentSession::current();
        ASSERT_TRUE(session_);
        Clock::setInstance(&clock_);
        // Routed as the session routes once signed in, for the session that signed in.
        add_login_handler(dispatcher_, *session_);
        remove_login_handler(dispatcher_);
        add_after_login_handler(dispatcher_, *session_);
        const SessionAnnouncer* announcer = &Session::announcer();
        QObject::connect(announcer, &SessionAnnouncer::selfStatusChanged, &observer_,
                         [this] { posted_.append(kSelfStatusChanged); });
        QObject::connect(announcer, &SessionAnnouncer::orgTreeStored, &observer_,
                         [this] { posted_.append(kOrgTreeStored); });
        QObject::connect(announcer, &SessionAnnouncer::remoteSessionsStored, &observer_,
                         [this] { posted_.append(kRemoteSessionsStored); });
        // The device's sounds, as the log tells them.
        Log::setSink([this](const QString& line) {
            if (line.startsWith(QStringLiteral("AlertSound:"))) {
                QMutexLocker lock(&soundsMutex_);
                sounds_.append(line);
            }
        });
        // What the client sends goes to the scripted far end, signed in as the agent.
        UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
        signIn(protocol(), peer_);
    }

    // Signs the session's link in as the agent at the far end.
    static void signIn(QwShopProtocol& link, LinePeer& peer) {
        ASSERT_TRUE(peer.signIn(link, kAgent, QStringLiteral("agent")));
    }

    // The next line of that type written to the far end, its id made "ID"; empty when none came.
    static QByteArray nextAt(LinePeer& peer, const char* type = "msg_receive_ack") {
        static const QRegularExpression id(QStringLiteral(R"("id":"[^"]*")"));
        const QByteArray typed = QByteArray(R"("type":")") + type + '"';
        for (QByteArray line = peer.nextLine(); !line.isEmpty(); line = peer.nextLine()) {
            if (line.contains(typed)) {
                return QString::fromUtf8(line).replace(id, QStringLiteral(R"("id":"ID")")).toUtf8();
            }
        }
        return {};
    }

    void TearDown() override {
        EXPECT_TRUE(testsupport::endSession());
        Log::setSink(nullptr);
        Clock::setInstance(nullptr);
    }

    QwShopProtocol& protocol() { return session_->protocol(); }

    // Delivers one line as the message server writes it, on the socket queue
    // as the session does, then lets the hops to the main thread run.
    void deliver(const QJsonObject& message) { deliverTo(dispatcher_, message); }

    static void deliverTo(MessageModelDispatcher& dispatcher, const QJsonObject& message) {
        auto model = MessageModel::fromLine(QJsonDocument(message).toJson(QJsonDocument::Compact));
        ASSERT_TRUE(testsupport::runOnSocketQueue([&] { dispatcher.post(model); }));
        ASSERT_TRUE(drainQueues());
    }

    // Delivers the lines one after another in one turn of the socket queue while the main thread
    // handles no events, then lets the hops to the main thread run.
    void deliverWhileTheMainThreadIsBusy(const QList<QJsonObject>& messages) {
        std::vector<std::shared_ptr<MessageModel>> models;
        for (const QJsonObject& message : messages) {
            models.push_back(MessageModel::fromLine(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        }
        ASSERT_TRUE(testsupport::runOnSocketQueueWhileMainIsBusy([&] {
            for (const auto& model : models) {
                dispatcher_.post(model);
            }
        }));
        ASSERT_TRUE(drainQueues());
    }

    // The lines of that type the client has sent and no call has taken yet, each with its envelope id
    // made "ID". A heartbeat sent now marks the end: the lines leave in the order they were sent.
    QList<QByteArray> sent(const char* type) {
        static const QRegularExpression id(QStringLiteral(R"("id":"[^"]*")"));
        session_->adaptor().sendHeartBeat();
        QByteArray line = peer_.nextLine();
        for (; !line.isEmpty() && !line.contains(R"("type":"client_heartbeat")"); line = peer_.nextLine()) {
            lines_.append(QString::fromUtf8(line).replace(id, QStringLiteral(R"("id":"ID")")).toUtf8());
        }
        EXPECT_FALSE(line.isEmpty()) << "the heartbeat that marks the end never came";
        QList<QByteArray> taken;
        const QByteArray typed = QByteArray(R"("type":")") + type + '"';
        for (auto it = lines_.begin(); it != lines_.end();) {
            if (it->contains(typed)) {
                taken.append(*it);
                it = lines_.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    // The receive acknowledgement of one message, as the client writes it.
    static QByteArray ackOf(qint64 mid, const QString& sender, const QString& app) {
        return QStringLiteral(R"({"aid":"S-1","body":[{"app":"%1","mid":%2,"sender":"%3"}],)"
                              R"("from":{"app":"vu.ruvozi","clientType":"ios","pin":"agent"},"id":"ID",)"
                              R"("to":{"app":"vu.ruvozi"},"type":"msg_receive_ack","ver":"4.1"})")
            .arg(app)
            .arg(mid)
            .arg(sender)
            .toUtf8();
    }

    // The card request for one user, as the client writes it.
    static QByteArray cardRequestOf(const QString& pin, const QString& app) {
        return QStringLiteral(R"({"aid":"S-1","body":[{"app":"%1","pin":"%2"}],)"
                              R"("from":{"app":"vu.ruvozi","clientType":"ios","pin":"agent"},"id":"ID",)"
                              R"("to":{"app":"vu.ruvozi"},"type":"get_card","ver":"4.1"})")
            .arg(app, pin)
            .toUtf8();
    }

    // The new-message sounds played (or tried without an audio output) since the last call.
    int rings() {
        QMutexLocker lock(&soundsMutex_);
        return int(std::exchange(sounds_, {}).size());
    }

    static QJsonObject envelope(const QString& type, const QJsonValue& body, qint64 mid = 0,
                                const QString& fromPin = QStringLiteral("server"),
                                const QString& fromApp = kMateApp) {
        return QJsonObject{{"type", type},
                           {"ver", "4.1"},
                           {"id", "m-" + type},
                           {"mid", mid},
                           {"datetime", "2026-01-05 10:00:00"},
                           {"from", QJsonObject{{"pin", fromPin}, {"app", fromApp}}},
                           {"to", QJsonObject{{"pin", kAgent}, {"app", kMateApp}}},
                           {"body", body}};
    }

    UserDB addUser(const QString& pin, const QString& app, const QString& nick, bool withSession = false) {
        return addUserTo(*agent_.store, pin, app, nick, withSession);
    }

    static UserDB addUserTo(store::Store& store, const QString& pin, const QString& app, const QString& nick,
                            bool withSession = false) {
        UserDB user;
        user.pin = LogicManager::getAppPin(pin, app);
        user.rawPin = pin;
        user.appID = app;
        user.nick = nick;
        EXPECT_TRUE(store.write([&](store::WriteContext& w) {
            w.insert(user);
            if (withSession) {
                LastMessageDB session;
                session.relationUser = store::Ref<UserDB>(user.id);
                session.needFlashUI = 0;
                w.insert(session);
            }
        }));
        return user;
    }

    std::optional<UserDB> user(const QString& pin, const QString& app) {
        return agent_.store->main().findFirst(&UserDB::pin, LogicManager::getAppPin(pin, app));
    }

    // The partner's messages in the order they were stored.
    std::vector<MessageDB> messagesOf(const QString& pin, const QString& app) {
        const auto partner = user(pin, app);
        if (!partner) {
            return {};
        }
        return agent_.store->main().fetch<MessageDB>(store::key(&MessageDB::showOwner) ==
                                                     store::refTo(*partner));
    }

    // Runs SQL on the agent's store file over a connection of the test's own: a trigger that refuses
    // one kind of write makes a real save fail.
    void onStoreFile(const std::string& sql) const {
        SQLite::Database db(agent_.store->filePath().toStdString(), SQLite::OPEN_READWRITE);
        db.setBusyTimeout(10000);
        db.exec(sql);
    }

    testsupport::AgentStore agent_{kAgent};
    std::shared_ptr<Session> session_;
    ManualClock clock_{nextDay()};
    MessageModelDispatcher dispatcher_;
    LinePeer peer_;
    // The session-wide events announced, in order; they stop with the fixture.
    QObject observer_;
    QStringList posted_;
    QList<QByteArray> lines_; // sent, not yet taken
    QMutex soundsMutex_;
    QStringList sounds_;
};

// ---- Bad input ----

TEST_F(HandlersTest, BodiesOfTheWrongShapeChangeNothing) {
    addUser("buyer", kShopApp, "买家", true);
    const QJsonValue shapes[] = {QJsonValue(), QJsonValue("text"), QJsonValue(42),
                                 QJsonArray{1, "x", QJsonArray{}},
                                 QJsonObject{{"users", "x"}, {"group", 3}, {"dataArray", "y"}}};
    const char* types[] = {"chat_message",
                           "chat_leave_msg",
                           "ack",
                           "msg_read_ack",
                           "chat_session_log",
                           "status",
                           "status_sub",
                           "broadcast",
                           "org_new",
                           "get_user_info",
                           "get_waiter_info",
                           "single_notice",
                           "vender_order_msg",
                           "unified_notice_message",
                           "chat_transfer_in",
                           "get_card",
                           "get_customer_starred_flag",
                           "all_black_list",
                           "send_sts_msg",
                           "transfer_old_msg",
                           "chat_invite_evaluate"};
    for (const char* type : types) {
        for (const QJsonValue& body : shapes) {
            deliver(envelope(QLatin1String(type), body, 0, "buyer", kShopApp));
        }
    }
    clock_.advance(5000);
    ASSERT_TRUE(drainQueues());
    auto buyer = user("buyer", kShopApp);
    ASSERT_TRUE(buyer);
    EXPECT_EQ(buyer->nick, QStringLiteral("买家"));
    EXPECT_EQ(buyer->markState.value_or(0), 0);
    EXPECT_EQ(agent_.store->main().count<UserDB>(), 1)
        << "a transfer or an evaluation invitation without a customer creates no user";
    EXPECT_EQ(agent_.store->main().count<MessageDB>(), 0);
}

// ---- Organisation tree ----

TEST_F(HandlersTest, OrgTreeStoresLevelsParentsAndColleagues) {
    const QJsonObject leaf{{"groupid", 30},
                           {"groupname", "夜班"},
                           {"groupType", "3"},
                           {"users", QJsonArray{QJsonObject{{"pin", "Night"}, {"nickname", "小夜"}}}}};
    const QJsonObject middle{{"groupid", 20},
                             {"groupname", "售后"},
                             {"groupType", "2"},
                             {"users", QJsonArray{QJsonObject{{"nickname", "无名"}},
                                                  QJsonObject{{"pin", "After"}, {"nickname", ""}}}},
                             {"group", QJsonArray{leaf}}};
    const QJsonObject top{{"groupid", 1},
                          {"groupname", "本店"},
                          {"groupType", "1"},
                          {"users", QJsonArray{QJsonObject{{"pin", "Boss"}, {"nickname", "店长"}}}},
                          {"group", QJsonArray{middle}}};
    deliver(envelope("org_new", top));

    const std::tuple<qint64, QString, qint64, std::optional<qint64>> groups[] = {
        {1, "本店", 1, std::nullopt}, {20, "售后", 2, 1}, {30, "夜班", 3, 20}};
    for (const auto& [gid, name, level, parent] : groups) {
        auto group = agent_.store->main().findFirst(&OrgGroupDB::gid, gid);
        ASSERT_TRUE(group) << gid;
        EXPECT_EQ(group->name, name);
        EXPECT_EQ(group->level, level);
        EXPECT_EQ(group->owerId, parent) << gid;
    }
    const std::tuple<QString, QString, qint64> colleagues[] = {
        {"Boss", "店长", 1}, {"After", "after", 20}, {"Night", "小夜", 30}};
    for (const auto& [pin, nick, gid] : colleagues) {
        auto colleague = user(pin, kMateApp);
        ASSERT_TRUE(colleague) << pin.toStdString();
        EXPECT_EQ(colleague->nick, nick);
        EXPECT_EQ(colleague->orgGroupId, gid);
    }
    // The entry without a pin is skipped and nothing else is created for it.
    EXPECT_EQ(agent_.store->main().count<UserDB>(), 3);
    EXPECT_EQ(posted_, QStringList{kOrgTreeStored});
}

// ---- Presence ----

TEST_F(HandlersTest, StatusSetsPresenceAndClientOfKnownUsersOnly) {
    addUser("buyer1", kShopApp, "一");
    addUser("buyer2", kShopApp, "二");
    addUser("buyer3", kShopApp, "三");
    deliver(envelope("status",
                     QJsonArray{
                         QJsonObject{{"pin", "buyer1"}, {"app", kShopApp}, {"status", "2"}, {"ct", "pc"}},
                         QJsonObject{{"pin", "BUYER2"}, {"app", kShopApp}, {"status", "1"}, {"ct", "PC"}},
                         QJsonObject{{"pin", "buyer3"}, {"app", kShopApp}, {"status", "abc"}, {"ct", "pc"}},
                         QJsonObject{{"pin", "stranger"}, {"app", kShopApp}, {"status", "1"}},
                     }));
    const std::tuple<QString, qint64, qint64> expected[] = {
        {"buyer1", 2, 1}, {"buyer2", 1, 0}, {"buyer3", 0, 1}};
    for (const auto& [pin, presence, pcOnline] : expected) {
        auto stored = user(pin, kShopApp);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->presence, presence) << pin.toStdString();
        EXPECT_EQ(stored->pcOnline, pcOnline) << pin.toStdString();
    }
    EXPECT_FALSE(user("stranger", kShopApp));
    EXPECT_TRUE(posted_.isEmpty());
}

TEST_F(HandlersTest, StatusOfTheAgentPostsOnceEvenWithoutItsRow) {
    deliver(envelope("status", QJsonArray{QJsonObject{{"pin", kAgent}, {"app", kMateApp}, {"status", "1"}},
                                          QJsonObject{{"pin", kAgent}, {"app", kMateApp}, {"status", "2"}}}));
    EXPECT_EQ(posted_, QStringList{kSelfStatusChanged});
}

TEST_F(HandlersTest, PresencePushesReachTheUsers) {
    for (const char* pin : {"b1", "b2", "b3", "b4"}) {
        addUser(pin, kShopApp, pin);
    }
    deliver(envelope("status_sub",
                     QJsonArray{QJsonObject{{"uid", "b1"}, {"app", kShopApp}, {"ec", 1}, {"inf", "2"}},
                                QJsonObject{{"uid", "b2"}, {"app", kShopApp}, {"ec", 1}, {"inf", ""}},
                                QJsonObject{{"uid", "b4"}, {"app", kShopApp}, {"ec", 2}, {"inf", "6"}}}));
    deliver(envelope("broadcast", QJsonObject{{"uid", "b3"}, {"app", kShopApp}, {"ec", 1}, {"inf", 6}}));
    const std::pair<QString, std::optional<qint64>> expected[] = {
        {"b1", 2}, {"b2", 0}, {"b3", 6}, {"b4", std::nullopt}};
    for (const auto& [pin, presence] : expected) {
        EXPECT_EQ(user(pin, kShopApp)->presence, presence) << pin.toStdString();
    }
}

// A presence push for many users is one save, made by the handler itself on
// the socket queue: the main thread has not run when the users show it.
TEST_F(HandlersTest, PresencePushesOfOneMessageAreOneSaveOffTheMainThread) {
    QJsonArray items;
    for (int i = 0; i < 5; ++i) {
        const QString pin = QStringLiteral("batch%1").arg(i);
        addUser(pin, kShopApp, pin);
        items.append(QJsonObject{{"uid", pin}, {"app", kShopApp}, {"ec", 1}, {"ct", 1}, {"inf", "3"}});
    }
    ASSERT_TRUE(drainQueues());
    QList<store::StoreChanges> saves;
    const int token = agent_.store->addObserver([&](const store::StoreChanges& c) { saves.append(c); });
    auto model =
        MessageModel::fromLine(QJsonDocument(envelope("status_sub", items)).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(testsupport::runOnSocketQueueWhileMainIsBusy([&] { dispatcher_.post(model); }, 10000));
    for (int i = 0; i < 5; ++i) {
        const auto row = user(QStringLiteral("batch%1").arg(i), kShopApp);
        EXPECT_EQ(row->presence, 3) << i;
        EXPECT_EQ(row->ct, QStringLiteral("pc")) << i;
    }
    ASSERT_TRUE(drainQueues());
    agent_.store->removeObserver(token);
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves.first().changes.size(), 5u);
}

// The session announces each user whose presence a push changed, after the save; a push of
// another event and one for a user not stored change nothing and are not announced.
TEST_F(HandlersTest, SavedPresenceChangesAreAnnouncedByTheSession) {
    addUser("p1", kShopApp, "p1");
    addUser("p2", kShopApp, "p2");
    Session* session = CurrentSession::begin(LogicManager::sharedLogicManager());
    QList<std::pair<QString, int>> announced;
    QObject::connect(session, &Session::presenceChanged, session, [&](const QString& key, int presence) {
        EXPECT_EQ(user(key.mid(kShopApp.size()), kShopApp)->presence, presence);
        announced.append({key, presence});
    });
    deliver(envelope("status_sub",
                     QJsonArray{QJsonObject{{"uid", "P1"}, {"app", kShopApp}, {"ec", 1}, {"inf", "3"}},
                                QJsonObject{{"uid", "p2"}, {"app", kShopApp}, {"ec", 2}, {"inf", "6"}},
                                QJsonObject{{"uid", "nobody"}, {"app", kShopApp}, {"ec", 1}, {"inf", "1"}}}));
    deliver(envelope("broadcast", QJsonObject{{"uid", "p2"}, {"app", kShopApp}, {"ec", 1}, {"inf", 6}}));
    CurrentSession::end();
    const QList<std::pair<QString, int>> expected{{LogicManager::getAppPin("p1", kShopApp), 3},
                                                  {LogicManager::getAppPin("p2", kShopApp), 6}};
    EXPECT_EQ(announced, expected);
}

// ---- Own profile and shop ----

TEST_F(HandlersTest, UserInfoKeepsTheNickWhenTheProfileHasNone) {
    addUser(kAgent, kMateApp, "老昵称");
    EXPECT_TRUE(agent_.store->write([](store::WriteContext& w) { w.firstOrCreate<ShopDB>(); }));
    deliver(envelope(
        "get_user_info",
        QJsonObject{{"verified", 1},
                    {"profile", QJsonObject{{"nickname", ""}, {"avatar", "http://pic.test/a.png"}}}}));
    auto me = user(kAgent, kMateApp);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->nick, QStringLiteral("老昵称"));
    EXPECT_EQ(me->headImg, QStringLiteral("http://pic.test/a.png"));
    EXPECT_EQ(agent_.store->main().first<ShopDB>()->realNameVerified, 1);
    EXPECT_EQ(posted_, QStringList{kSelfStatusChanged});
}

TEST_F(HandlersTest, WaiterInfoFillsTheShopRecord) {
    EXPECT_TRUE(agent_.store->write([](store::WriteContext& w) { w.firstOrCreate<ShopDB>(); }));
    deliver(envelope(
        "get_waiter_info",
        QJsonObject{{"mallName", "小店"}, {"mallId", 1234567890123LL}, {"level", 2}, {"mallType", 5}}));
    auto shop = agent_.store->main().first<ShopDB>();
    EXPECT_EQ(shop->shopName, QStringLiteral("小店"));
    EXPECT_EQ(shop->shopID, QStringLiteral("1234567890123"));
    EXPECT_EQ(shop->level, 2);
    EXPECT_EQ(shop->type, 5);
}

// ---- Refused sends ----

// A chat send the server refuses fails at once, and the conversation list
// is told, as it is when a send times out.
TEST_F(HandlersTest, ARefusedChatSendFailsAndRefreshesItsConversationRow) {
    const UserDB buyer = addUser("buyer9", kShopApp, "buyer9", true);
    MessageDB sending;
    sending.msgTmpId = QStringLiteral("T-1");
    sending.sendState = 1;
    sending.msgContent = QStringLiteral("稍等");
    sending.showOwner = store::Ref<UserDB>(buyer.id);
    ASSERT_TRUE(agent_.store->write([&](store::WriteContext& w) { w.insert(sending); }));
    auto session = [&] { return user("buyer9", kShopApp)->lastMessageRecord(agent_.store->main()); };
    ASSERT_TRUE(session());
    const qint64 flashBefore = session()->needFlashUI.value_or(0);

    QJsonObject refusal =
        envelope("failure", QJsonObject{{"type", "chat_message"}, {"code", 5}, {"msg", "拒绝"}});
    refusal.insert("id", "T-1");
    deliver(refusal);
    ASSERT_TRUE(waitUntil([&] {
        return agent_.store->main().findFirst(&MessageDB::msgTmpId, QStringLiteral("T-1"))->sendState == 2;
    }));
    EXPECT_NE(session()->needFlashUI.value_or(0), flashBefore);
}

// ---- Cards, marks and the blacklist ----

TEST_F(HandlersTest, CardWithoutNickKeepsItAndReplacesTheRest) {
    UserDB stored = addUser("buyer", kShopApp, "老买家");
    EXPECT_TRUE(agent_.store->write([&](store::WriteContext& w) {
        stored.sign = QStringLiteral("old sign");
        stored.province = 9;
        w.update(stored);
    }));
    deliver(envelope("get_card",
                     QJsonArray{QJsonObject{{"pin", "Buyer"},
                                            {"app", kShopApp},
                                            {"sex", 1},
                                            {"nickname", ""},
                                            {"avatar", "http://pic.test/b.png"},
                                            {"grade", 4}},
                                QJsonObject{{"pin", "nobody"}, {"app", kShopApp}, {"nickname", "x"}}}));
    auto card = user("buyer", kShopApp);
    EXPECT_EQ(card->nick, QStringLiteral("老买家"));
    EXPECT_EQ(card->headImg, QStringLiteral("http://pic.test/b.png"));
    EXPECT_EQ(card->sex, 1);
    EXPECT_EQ(card->grade, 4);
    EXPECT_EQ(card->sign, QString());
    EXPECT_EQ(card->province, 0);
    EXPECT_FALSE(user("nobody", kShopApp));
}

TEST_F(HandlersTest, CustomerFlagsMapToStoredMarks) {
    const std::tuple<QString, QJsonValue, qint64> cases[] = {
        {"star", 1, 3}, {"tick", 2, 2}, {"none", 0, 0}, {"three", 3, 0}, {"missing", QJsonValue(), 0}};
    QJsonArray flags;
    for (const auto& [pin, status, mark] : cases) {
        addUser(pin, kShopApp, pin, true);
        QJsonObject flag{{"pin", pin}, {"appId", kShopApp}};
        if (!status.isNull()) {
            flag.insert("status", status);
        }
        flags.append(flag);
    }
    addUser("lonely", kShopApp, "lonely", false);
    flags.append(QJsonObject{{"pin", "lonely"}, {"appId", kShopApp}, {"status", 1}});
    deliver(envelope("get_customer_starred_flag", flags));

    for (const auto& [pin, status, mark] : cases) {
        auto stored = user(pin, kShopApp);
        EXPECT_EQ(stored->markState, mark) << pin.toStdString();
        auto session = stored->lastMessageRecord(agent_.store->main());
        ASSERT_TRUE(session);
        EXPECT_EQ(session->markState, mark) << pin.toStdString();
        EXPECT_EQ(session->needFlashUI, 1) << "the session row is refreshed";
    }
    EXPECT_EQ(user("lonely", kShopApp)->markState, 3);
}

TEST_F(HandlersTest, BlacklistReplacesTheMarksAndAsksForTheListedCardsInOrder) {
    addUser("a", kShopApp, "A");
    addUser("b", kShopApp, "B");
    UserDB old = addUser("old", kShopApp, "Old");
    EXPECT_TRUE(agent_.store->write(
        [&](store::WriteContext& w) { w.set(old, &UserDB::isBlack, std::optional<bool>(true)); }));

    deliver(envelope("all_black_list",
                     QJsonArray{QJsonObject{{"pin", "b"}, {"nickname", "B"}},
                                QJsonObject{{"pin", "a"}, {"nickname", "A"}}},
                     0, "server", kShopApp));
    EXPECT_EQ(sent("get_card"),
              (QList<QByteArray>{cardRequestOf("b", "black"), cardRequestOf("a", "black")}));
    EXPECT_EQ(user("a", "black")->isBlack, true);
    EXPECT_EQ(user("b", "black")->isBlack, true);
    // A customer no longer listed loses the mark, not his row (and with it his conversation).
    ASSERT_TRUE(user("old", kShopApp));
    EXPECT_NE(user("old", kShopApp)->isBlack, true);

    deliver(envelope("all_black_list", QJsonArray{}, 0, "server", kShopApp));
    EXPECT_FALSE(user("a", "black"));
}

// ---- Notices ----

QJsonObject singleNotice(const QString& title, qint64 nType) {
    return QJsonObject{
        {"title", title}, {"summary", "正文"}, {"createdTime", "2026-01-05 09:30:00"}, {"nType", nType}};
}

TEST_F(HandlersTest, NoticeIsStoredOnceAndAcknowledgedAndRungForOnce) {
    deliver(envelope("single_notice", singleNotice("上新", 7), 501, "notice"));
    EXPECT_EQ(sent("msg_receive_ack"), QList<QByteArray>{ackOf(501, "notice", kMateApp)});
    EXPECT_EQ(rings(), 1);
    // Past the sounds' gap, so that a second ring would be heard.
    clock_.advance(2000);
    deliver(envelope("single_notice", singleNotice("上新", 7), 501, "notice"));
    EXPECT_EQ(sent("msg_receive_ack"), QList<QByteArray>());
    EXPECT_EQ(rings(), 0);
    deliver(envelope("single_notice", singleNotice("另一来源", 7), 501, "other"));
    EXPECT_EQ(sent("msg_receive_ack"), QList<QByteArray>{ackOf(501, "other", kMateApp)});
    EXPECT_EQ(rings(), 1);

    EXPECT_EQ(agent_.store->main().count<SystemMessageDB>(), 2);
    auto group = agent_.store->main().findFirst(&SystemMessageGroupDB::goupType, qint64(7));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->unreadNumber, 2);
    auto notice = agent_.store->main().get<SystemMessageDB>(group->lastMsg);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->pin, QStringLiteral("other"));
    EXPECT_EQ(notice->owerGroup, store::Ref<SystemMessageGroupDB>(group->id));
    EXPECT_EQ(notice->isRead, false);
}

// A notice is acknowledged, and rung for, only once it is stored: a notice whose save fails is neither,
// so the server sends it again.
TEST_F(HandlersTest, ANoticeWhoseSaveFailsIsNeitherAcknowledgedNorRungFor) {
    onStoreFile("CREATE TRIGGER refuse_notice BEFORE INSERT ON SystemMessageDB "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    deliver(envelope("single_notice", singleNotice("上新", 7), 901, "notice"));
    EXPECT_EQ(agent_.store->main().count<SystemMessageDB>(), 0);
    EXPECT_EQ(sent("msg_receive_ack"), QList<QByteArray>());
    EXPECT_EQ(rings(), 0);

    onStoreFile("DROP TRIGGER refuse_notice");
    deliver(envelope("single_notice", singleNotice("上新", 7), 901, "notice"));
    EXPECT_EQ(agent_.store->main().count<SystemMessageDB>(), 1);
    EXPECT_EQ(sent("msg_receive_ack"), QList<QByteArray>{ackOf(901, "notice", kMateApp)});
    EXPECT_EQ(rings(), 1);
}

// The reply to the notice types and a notice of a type it does not list, handled back to back on the
// socket queue before the main thread runs the reply's block: the notice is still filed after the types
// are stored, as the lines came, so the types' clean-up of unlisted groups does not take the group the
// notice made.
TEST_F(HandlersTest, ANoticeRightAfterTheNoticeTypesIsFiledAfterThem) {
    dispatcher_.add(
        "types-1",
        [session = session_.get()](const std::shared_ptr<MessageModel>& reply) {
            const auto body = reply ? reply->body<GetSysMsgType_Down>() : nullptr;
            ASSERT_TRUE(body);
            session->requests().dealNewVersonSysMsgType(body->data, body->dataVersion);
        },
        30);
    QJsonObject types =
        envelope("get_new_notice_type",
                 QJsonObject{{"isLastVersion", 0},
                             {"dataVersion", "v2"},
                             {"data", QJsonArray{QJsonObject{{"type", 5}, {"msgName", "系统消息"}}}}});
    types["id"] = "types-1";
    deliverWhileTheMainThreadIsBusy(
        {types, envelope("single_notice", singleNotice("上新", 7), 601, "notice")});

    auto listed = agent_.store->main().findFirst(&SystemMessageGroupDB::goupType, qint64(5));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->msgName, QStringLiteral("系统消息"));
    auto group = agent_.store->main().findFirst(&SystemMessageGroupDB::goupType, qint64(7));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->unreadNumber, 1);
    auto notice = agent_.store->main().get<SystemMessageDB>(group->lastMsg);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, QStringLiteral("上新"));
}

TEST_F(HandlersTest, NoticeGroupsTakeSortPositionsAndTheNotifySwitch) {
    // Sort positions are handed out in order of creation, counted per process; type 0 always sorts first.
    deliver(envelope("single_notice", singleNotice("a", 17), 1, "n"));
    deliver(envelope("vender_order_msg",
                     QJsonObject{{"content", "已发货"}, {"time", "2026-01-05 09:31:00"}, {"nType", 19}}, 2,
                     "n"));
    deliver(envelope("unified_notice_message",
                     QJsonObject{{"title", "通知"},
                                 {"content", "c"},
                                 {"time", "2026-01-05 09:32:00"},
                                 {"type", 4},
                                 {"source", 2},
                                 {"nType", 0}},
                     3, "n"));
    auto sortOf = [&](qint64 type) {
        auto group = agent_.store->main().findFirst(&SystemMessageGroupDB::goupType, type);
        return group ? group->sortId.value_or(-1) : -1;
    };
    EXPECT_GE(sortOf(17), 1);
    EXPECT_EQ(sortOf(19), sortOf(17) + 1);
    EXPECT_EQ(sortOf(0), 0);
    auto order = agent_.store->main().findFirst(&SystemMessageDB::msgIdLL, qint64(2));
    EXPECT_EQ(order->title, QStringLiteral("订单消息"));

    // A group whose notify switch is off stores and acknowledges but does not ring.
    EXPECT_TRUE(agent_.store->write([](store::WriteContext& w) {
        auto group = w.findFirst(&SystemMessageGroupDB::goupType, qint64(17));
        w.set(*group, &SystemMessageGroupDB::playBeen, std::optional<bool>(false));
    }));
    sent("msg_receive_ack");
    rings();
    clock_.advance(2000); // past the sounds' gap, so that a ring would be heard
    deliver(envelope("single_notice", singleNotice("b", 17), 4, "n"));
    EXPECT_EQ(agent_.store->main().count<SystemMessageDB>(store::key(&SystemMessageDB::msgIdLL) == qint64(4)),
              1);
    EXPECT_EQ(sent("msg_receive_ack"), QList<QByteArray>{ackOf(4, "n", kMateApp)});
    EXPECT_EQ(rings(), 0);
}

TEST_F(HandlersTest, GroupOnlyCreationKeepsGivenSortPositionsAndMarksExistingGroups) {
    const QDateTime date(QDate(2026, 1, 5), QTime(9, 0));
    SystemMessageGroupDBExpand::addHttpSysMessage(*session_, "t", "c", date, 3, 0);
    SystemMessageGroupDBExpand::addHttpSysMessage(*session_, "t", "c", date, 4, 5);
    SystemMessageGroupDBExpand::addHttpSysMessage(*session_, "t", "c", date, 0, 8);
    const std::pair<qint64, qint64> sorts[] = {{3, 1}, {4, 5}, {0, 0}};
    for (const auto& [type, sortId] : sorts) {
        auto group = agent_.store->main().findFirst(&SystemMessageGroupDB::goupType, type);
        ASSERT_TRUE(group) << type;
        EXPECT_EQ(group->sortId, sortId) << type;
        EXPECT_EQ(group->isInitMessage, true);
        EXPECT_EQ(group->unreadNumber, 0);
    }

    // The first notice of a type creates its group as not initial; asking for the group afterwards marks it.
    deliver(envelope("single_notice", singleNotice("a", 12), 31, "n"));
    EXPECT_FALSE(
        SystemMessageDBExpand::addSysMessage(*session_, "ignored", "ignored", date, 12, true, 99, "n"));
    auto group = agent_.store->main().findFirst(&SystemMessageGroupDB::goupType, qint64(12));
    EXPECT_EQ(group->isInitMessage, true);
    EXPECT_EQ(group->unreadNumber, 1);
    EXPECT_EQ(agent_.store->main().count<SystemMessageDB>(), 1);
}

// ---- Chat traffic ----

// Each chat message is stored by the handler of its kind and acknowledged once stored; a kind nobody
// knows is not stored but acknowledged all the same. A live message may be answered automatically, a
// leave message never.
TEST_F(HandlersTest, ChatMessagesGoToTheHandlerOfTheirKindAndAreAcknowledged) {
    addUser(kAgent, kMateApp, "我");
    EXPECT_TRUE(agent_.store->write([](store::WriteContext& w) {
        ReplyFirstDB first;
        first.enable = true;
        first.msg = QStringLiteral("欢迎光临");
        w.insert(first);
    }));
    const QJsonObject location{{"type", "location"}, {"x", "1"}, {"y", "2"}};
    deliver(envelope("chat_message", location, 11, "buyer", kShopApp));
    deliver(envelope("chat_leave_msg", QJsonObject{{"type", "text"}, {"content", "在吗"}}, 12, "leaver",
                     kShopApp));
    deliver(envelope("chat_message", QJsonObject{{"type", "hologram"}}, 13, "stranger", kShopApp));
    deliver(
        envelope("staff_message", QJsonObject{{"type", "text"}, {"content", "同事"}}, 14, "mate", kMateApp));
    EXPECT_EQ(sent("msg_receive_ack"),
              (QList<QByteArray>{ackOf(11, "buyer", kShopApp), ackOf(12, "leaver", kShopApp),
                                 ackOf(13, "stranger", kShopApp), ackOf(14, "mate", kMateApp)}));

    const auto contentsOf = [&](const QString& pin, const QString& app) {
        QStringList contents;
        for (const MessageDB& row : messagesOf(pin, app)) {
            contents.append(
                QStringLiteral("%1:%2").arg(row.msgIdLL.value_or(0)).arg(row.msgContent.value_or("")));
        }
        return contents;
    };
    // The customer who wrote live is answered; the one who left a message is not.
    EXPECT_EQ(contentsOf("buyer", kShopApp), (QStringList{"11:[位置]", "0:欢迎光临"}));
    EXPECT_EQ(contentsOf("leaver", kShopApp), QStringList{"12:在吗"});
    EXPECT_EQ(contentsOf("mate", kMateApp), QStringList{"14:同事"});
    EXPECT_FALSE(user("stranger", kShopApp));
    EXPECT_EQ(sent("chat_message"),
              QList<QByteArray>{R"({"aid":"S-1","body":{"content":"欢迎光临","mt":2,"type":"text"},)"
                                R"("from":{"app":"vu.ruvozi","clientType":"ios","pin":"agent"},"id":"ID",)"
                                R"("to":{"app":"waimai","pin":"buyer"},"type":"chat_message","ver":"4.1"})"});
}

TEST_F(HandlersTest, AcksMarkSentRowsAndReadReceiptsMarkThePartnersMessagesRead) {
    const UserDB b1 = addUser("b1", kShopApp, "b1", true);
    const UserDB b3 = addUser("b3", kShopApp, "b3", true);
    ASSERT_TRUE(agent_.store->write([&](store::WriteContext& w) {
        MessageDB sending;
        sending.msgTmpId = QStringLiteral("client-1");
        sending.sendState = 1;
        sending.msgIdLL = 0;
        sending.showOwner = store::refTo(b1);
        w.insert(sending);
        const std::pair<const UserDB*, qint64> incoming[] = {
            {&b1, 6}, {&b1, 7}, {&b1, 8}, {&b3, 9}, {&b3, 10}};
        for (const auto& [partner, mid] : incoming) {
            MessageDB row;
            row.msgIdLL = mid;
            row.readed = false;
            row.sender = store::refTo(*partner);
            row.showOwner = store::refTo(*partner);
            w.insert(row);
        }
    }));
    auto ack = envelope("ack", QJsonObject{{"type", "chat_message"}}, 9007199254740993LL);
    ack.insert("id", "client-1");
    deliver(ack);
    deliver(envelope("ack", QJsonObject{{"type", "client_heartbeat"}}, 5));
    deliver(envelope("msg_read_ack", QJsonArray{QJsonObject{{"send", "b1"}, {"mid", 7}, {"app", kShopApp}},
                                                QJsonObject{{"send", ""}, {"mid", 8}, {"app", kShopApp}},
                                                QJsonObject{{"send", "b3"}, {"mid", 9}, {"app", kShopApp}}}));

    const auto sentRow = agent_.store->main().findFirst(&MessageDB::msgTmpId, QStringLiteral("client-1"));
    ASSERT_TRUE(sentRow);
    EXPECT_EQ(sentRow->msgIdLL, 9007199254740993LL);
    EXPECT_EQ(sentRow->sendState, 0);
    EXPECT_EQ(sentRow->msgDate, QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
    const std::pair<qint64, bool> read[] = {{6, true}, {7, true}, {8, false}, {9, true}, {10, false}};
    for (const auto& [mid, isRead] : read) {
        const auto row = agent_.store->main().findFirst(&MessageDB::msgIdLL, mid);
        ASSERT_TRUE(row) << mid;
        EXPECT_EQ(row->readed.value_or(false), isRead) << mid;
    }
}

// The older text forms store nothing, whichever end the agent is.
TEST_F(HandlersTest, OlderTextFormsStoreNothing) {
    QJsonObject fromMe =
        envelope("send_sts_msg", QJsonObject{{"msg", QJsonObject{{"d", "hi"}}}}, 21, "Agent");
    fromMe.insert("to", QJsonObject{{"pin", "Mate"}, {"app", kMateApp}});
    deliver(fromMe);
    deliver(envelope("send_sts_msg", QJsonObject{{"msg", QJsonObject{{"d", "yo"}}}}, 22, "Mate"));
    deliver(envelope("chat", QJsonObject{{"msgtext", QJsonObject{{"d", "old"}}}}, 23, "buyer", kShopApp));
    EXPECT_EQ(agent_.store->main().count<MessageDB>(), 0);
    EXPECT_EQ(agent_.store->main().count<UserDB>(), 0);
    EXPECT_EQ(sent("msg_receive_ack"), QList<QByteArray>());
}

// The history handed over with a transferred customer is not stored; an invitation to evaluate stores
// the agent's invitation and the customer's answer as a tip under it.
TEST_F(HandlersTest, TransferHistoryIsNotStoredAndAnEvaluationInvitationIs) {
    addUser(kAgent, kMateApp, "我");
    deliver(envelope("transfer_old_msg", QJsonArray{}, 0, "mate"));
    deliver(envelope(
        "transfer_old_msg",
        QJsonArray{QJsonObject{{"channel", 1}, {"content", "旧"}, {"servicesend", true}, {"kind", 2}}}, 0,
        "mate"));
    EXPECT_EQ(agent_.store->main().count<MessageDB>(), 0);

    deliver(envelope("chat_invite_evaluate",
                     QJsonObject{{"msg", "请评价"}, {"customer", "buyer"}, {"appId", kShopApp}}));
    ASSERT_TRUE(user("buyer", kShopApp));
    const std::vector<MessageDB> rows = messagesOf("buyer", kShopApp);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].msgContent, UserDefaulManager::getLastVisitMessage());
    EXPECT_EQ(rows[0].sender, store::refTo(*user(kAgent, kMateApp)));
    EXPECT_EQ(rows[1].isTransferTip, true);
    const auto tip = agent_.store->main().first<MessageTipDB>();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->tipContent, QStringLiteral("请评价"));
}

TEST_F(HandlersTest, SessionLogStoresEachSessionAsHistoryAndPostsOnceTwoSecondsLater) {
    const auto logged = [](const char* mid, const char* content) {
        return QJsonObject{{"message", QJsonObject{{"mid", mid},
                                                   {"type", "text"},
                                                   {"content", content},
                                                   {"datetime", "2026-01-04 09:00:00"},
                                                   {"from", QJsonObject{{"pin", "buyer"}, {"app", kShopApp}}},
                                                   {"to", QJsonObject{{"pin", kAgent}, {"app", kMateApp}}}}}};
    };
    deliver(envelope("chat_session_log", QJsonArray{logged("1", "昨天"), logged("2", "前天")}));
    const std::vector<MessageDB> rows = messagesOf("buyer", kShopApp);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].msgContent, QStringLiteral("昨天"));
    EXPECT_EQ(rows[1].msgContent, QStringLiteral("前天"));
    for (const MessageDB& row : rows) {
        EXPECT_EQ(row.readed, true) << "history is not new to the agent";
    }
    // Each session asks for its customer's flag.
    const QByteArray flagRequest =
        R"({"aid":"S-1","body":[{"appId":"waimai","pin":"buyer"}],)"
        R"("from":{"app":"vu.ruvozi","clientType":"ios","pin":"agent"},"id":"ID",)"
        R"("to":{"app":"vu.ruvozi"},"type":"get_customer_starred_flag","ver":"4.1"})";
    EXPECT_EQ(sent("get_customer_starred_flag"), (QList<QByteArray>{flagRequest, flagRequest}));
    clock_.advance(1999);
    ASSERT_TRUE(drainQueues());
    EXPECT_TRUE(posted_.isEmpty());
    clock_.advance(1);
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(posted_, QStringList{kRemoteSessionsStored});
}

TEST_F(HandlersTest, TransferInCreatesTheCustomerAndTheTip) {
    deliver(envelope(
        "chat_transfer_in",
        QJsonObject{{"customer", "NewBuyer"}, {"appId", kShopApp}, {"waiter", "小王"}, {"reason", ""}}));
    ASSERT_TRUE(waitUntil([&] { return !messagesOf("newbuyer", kShopApp).empty(); }));
    const auto customer = user("newbuyer", kShopApp);
    ASSERT_TRUE(customer);
    const std::vector<MessageDB> rows = messagesOf("newbuyer", kShopApp);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].msgContent, QStringLiteral("您的同事小王将客户NewBuyer转接给您!"));
    EXPECT_EQ(rows[0].sender, store::refTo(*customer));
    EXPECT_EQ(rows[0].msgIdLL, 0);
    EXPECT_EQ(rows[0].readed, true);
    EXPECT_EQ(rows[0].msgDate, QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
}

// What attaching a message asks for (here the alert) leaves with its save only: a save that rolls back
// stores nothing and rings nothing.
TEST_F(HandlersTest, AttachingAMessageRingsOnlyOnceItsSaveCommits) {
    const UserDB buyer = addUser(QStringLiteral("b1"), kShopApp, QStringLiteral("买家"));
    const auto attach = [&](qint64 mid, bool rollBack) {
        return agent_.store->write([&](store::WriteContext& w) {
            UserDB partner = *w.get<UserDB>(buyer.id);
            MessageDB row;
            row.msgIdLL = mid;
            row.msgDate = clock_.now();
            row.sender = store::refTo(partner);
            row.showOwner = store::refTo(partner);
            EXPECT_TRUE(session_->attachMessage(w, partner, row, false, false));
            if (rollBack) {
                throw std::runtime_error("disk full");
            }
        });
    };
    EXPECT_FALSE(attach(1, true));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(agent_.store->main().count<MessageDB>(), 0);
    EXPECT_EQ(rings(), 0);
    EXPECT_TRUE(attach(2, false));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(agent_.store->main().count<MessageDB>(), 1);
    EXPECT_EQ(rings(), 1);
}

// ---- Which session the handlers work for ----

// The handlers store into the store of the session they were registered for, whichever is current;
// registering the table again for another session binds each handler to it once, in its place; and
// handlers whose session is gone do nothing.
TEST_F(HandlersTest, HandlersWorkForTheSessionTheyAreBoundTo) {
    std::shared_ptr<Session> other = Session::create(LogicManager::sharedLogicManager());
    ASSERT_TRUE(other->openStore(QStringLiteral("other")).store);
    // Its agent, as its sign-in records him: the messages to him are his, and their other end his partner.
    other->facts().update([](SessionFacts& facts) {
        facts.pin = kAgent;
        facts.appPin = LogicManager::getAppPin(kAgent, QString());
    });
    // The other session speaks on its own link, to a far end of its own.
    LinePeer otherPeer;
    signIn(other->protocol(), otherPeer);
    const std::shared_ptr<store::Store> otherStore = other->store();
    const auto notices = [](store::Store& store, qint64 mid) {
        return store.main().count<SystemMessageDB>(store::key(&SystemMessageDB::msgIdLL) == mid);
    };
    MessageModelDispatcher otherDispatcher;
    add_after_login_handler(otherDispatcher, *other);
    deliverTo(otherDispatcher, envelope("single_notice", singleNotice("别处", 3), 701, "notice"));
    EXPECT_EQ(notices(*otherStore, 701), 1);
    EXPECT_EQ(notices(*agent_.store, 701), 0);
    EXPECT_EQ(nextAt(otherPeer), ackOf(701, "notice", kMateApp));
    EXPECT_EQ(sent("msg_receive_ack"), QList<QByteArray>()) << "acknowledged on the current session's link";

    // The fixture's dispatcher, its table registered again for the other session.
    add_after_login_handler(dispatcher_, *other);
    deliver(envelope("single_notice", singleNotice("改投", 3), 702, "notice"));
    EXPECT_EQ(notices(*otherStore, 702), 1);
    EXPECT_EQ(notices(*agent_.store, 702), 0);
    EXPECT_EQ(nextAt(otherPeer), ackOf(702, "notice", kMateApp));
    EXPECT_EQ(sent("msg_receive_ack"), QList<QByteArray>()) << "acknowledged on the current session's link";

    // A message of the chat the other session shows is read there: its read receipt leaves on that
    // session's link too.
    other->setShownChat(LogicManager::getAppPin(QStringLiteral("buyer"), kShopApp));
    deliverTo(otherDispatcher,
              envelope("chat_message", QJsonObject{{"type", "text"}, {"content", "看到了吗"}}, 705, "buyer",
                       kShopApp));
    EXPECT_TRUE(nextAt(otherPeer, "msg_read_ack").contains(R"("mid":705)"));
    EXPECT_EQ(sent("msg_read_ack"), QList<QByteArray>()) << "read on the current session's link";

    other.reset();
    for (MessageModelDispatcher* dispatcher : {&otherDispatcher, &dispatcher_}) {
        deliverTo(*dispatcher, envelope("single_notice", singleNotice("无人", 3), 703, "notice"));
        deliverTo(*dispatcher, envelope("chat_message", QJsonObject{{"type", "text"}, {"content", "在吗"}},
                                        704, "buyer", kShopApp));
    }
    EXPECT_EQ(notices(*otherStore, 703) + notices(*agent_.store, 703), 0);
    EXPECT_EQ(agent_.store->main().count<MessageDB>(), 0);
    EXPECT_EQ(sent("msg_receive_ack"), QList<QByteArray>());
}

// The session the server opens is known to the sign-in it was opened for: the other session's
// session id and user reach neither the current session's facts nor what the facade answers.
TEST_F(HandlersTest, TheSessionTheServerOpenedIsKnownToTheSignInItWasOpenedFor) {
    LogicManager& logic = LogicManager::sharedLogicManager();
    const QString aidBefore = logic.getAid();
    std::shared_ptr<Session> other = Session::create(LogicManager::sharedLogicManager());
    LinePeer otherPeer;
    signIn(other->protocol(), otherPeer);
    MessageModelDispatcher otherDispatcher;
    add_login_handler(otherDispatcher, *other);
    QJsonObject opened = envelope("auth_result", QJsonObject{{"obxHost", "obx.qw.example"}});
    opened.insert("aid", "S-OTHER");
    opened.insert("to", QJsonObject{{"pin", "other-agent"}, {"app", kMateApp}});
    deliverTo(otherDispatcher, opened);

    EXPECT_EQ(other->facts().snapshot()->aid, QStringLiteral("S-OTHER"));
    EXPECT_EQ(other->facts().snapshot()->username, QStringLiteral("other-agent"));
    EXPECT_EQ(session_->facts().snapshot()->aid, aidBefore);
    EXPECT_EQ(logic.getAid(), aidBefore);
    EXPECT_NE(logic.sessionFacts()->username, QStringLiteral("other-agent"));
    other.reset();
    EXPECT_TRUE(drainQueues());
}

} // namespace
