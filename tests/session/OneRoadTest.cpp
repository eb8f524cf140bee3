// What a session's own parts, handlers and presenters do reaches that session and nobody else, whichever
// session is current: two sessions A and B, each with its own real SQLite store and its own link signed in
// on the local message server, made by the facade (A the current session) and then made with a host of the
// test's own (none current, and no facade asked).
#include "CustomerText.h"
#include "FakeSessionHost.h"
#include "HttpServices.h"
#include "LoopbackPlatform.h"
#include "ObjectStorage.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/SystemSettingDB.h"
#include "DBModel/UserDB.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/MessageHandlers.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/UserDefaulManager.h"
#include "Service/ContactListService.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "presenter/chat/CustomerRemark.h"
#include "presenter/contacts/RootGroups.h"
#include "presenter/settings/MsgDndTimeSetting.h"
#include "presenter/shop/CumServiceList.h"
#include "protocol/ChatBodies.h"
#include "protocol/ContactBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SessionBodies.h"
#include "protocol/SettingBodies.h"
#include "testmain/TestSupport.h"

#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

// The same customer is put in both stores, so a write that strayed into the wrong session's store
// would find a row there to change and be noticed.
const QString kCustomer = u"cust-road"_s;
const QString kCustomerApp = u"waimai"_s;
const QString kPassword = u"pw-road"_s;

// Two agents' settings that differ in every field from each other.
SystemSetting::Values settingsOfA() {
    SystemSetting::Values v;
    v.voice = 2;
    v.shakeNoitce = false;
    v.keepOnline = false;
    v.noticeNewMsgalways = true;
    v.getRemoteMsg = false;
    v.orderNotice = false;
    v.pelmoNotice = true;
    v.priceNotice = false;
    v.awardNotice = true;
    v.complainNotice = false;
    v.serverNotice = true;
    v.otherNotice = false;
    v.msgDndTimeEnable = false;
    // Minutes since midnight: 60 and 120 are 01:00 and 02:00. B's 540 and 600 are 09:00 and 10:00,
    // so neither end of the period can be mistaken for the other agent's.
    v.msgDndStartTime = 60;
    v.msgDndEndTime = 120;
    return v;
}
SystemSetting::Values settingsOfB() {
    SystemSetting::Values v;
    v.voice = 0;
    v.shakeNoitce = true;
    v.keepOnline = true;
    v.noticeNewMsgalways = false;
    v.getRemoteMsg = true;
    v.orderNotice = true;
    v.pelmoNotice = false;
    v.priceNotice = true;
    v.awardNotice = false;
    v.complainNotice = true;
    v.serverNotice = false;
    v.otherNotice = true;
    v.msgDndTimeEnable = true;
    v.msgDndStartTime = 9 * 60;
    v.msgDndEndTime = 10 * 60;
    return v;
}
const SystemSetting::Values kSettingsOfA = settingsOfA();
const SystemSetting::Values kSettingsOfB = settingsOfB();

// Every field, in the record's order, so that a difference names itself.
QList<qint64> fieldsOf(const SystemSetting::Values& v) {
// The field list applies whatever QW_FIELD is at that moment to each setting. Here it yields one
// list element with a trailing comma, which the braces accept. It is undefined right after use
// because the functions below define the same name with other bodies.
#define QW_FIELD(valueType, storedType, value, setter, stored, initial) qint64(v.value),
    return {QW_SYSTEM_SETTING_FIELDS(QW_FIELD)};
#undef QW_FIELD
}

// The session's settings record, every field; -1 for one not stored, nothing without a record.
QList<qint64> storedSettings(const std::shared_ptr<Session>& session) {
    // Read from the store and not from the session's settings in memory, so a comparison shows
    // what was really saved. A missing record gives an empty list, which cannot equal the list
    // fieldsOf() makes, and the check fails instead of crashing.
    const std::optional<SystemSettingDB> r = session->store()->main().first<SystemSettingDB>();
    if (!r) {
        return {};
    }
    // The record's fields are optional. None of the values set above is negative, so -1 cannot
    // pass for one of them.
    const auto f = [](const auto& field) { return field ? qint64(*field) : qint64(-1); };
#define QW_FIELD(valueType, storedType, value, setter, stored, initial) f(r->stored),
    return {QW_SYSTEM_SETTING_FIELDS(QW_FIELD)};
#undef QW_FIELD
}

// Stores the settings as the agent's record.
[[nodiscard]] bool storeSettings(const std::shared_ptr<Session>& session, const SystemSetting::Values& v) {
    return session->store()->write([&](store::WriteContext& w) {
        // Takes the record the store already has, if there is one, so storing twice changes that
        // row and leaves first() in storedSettings() a single one to find.
        SystemSettingDB row = w.firstOrCreate<SystemSettingDB>();
// Here the macro makes a statement per field, casting the value to the type in which the record
// keeps it.
#define QW_FIELD(valueType, storedType, value, setter, stored, initial) row.stored = storedType(v.value);
        QW_SYSTEM_SETTING_FIELDS(QW_FIELD)
#undef QW_FIELD
        w.update(row);
    });
}

testsupport::TestEnvironment& env() {
    // Made on the first call and not deleted, so each later SetUp() gets the same environment and
    // the same manual clock.
    static auto* environment =
        new testsupport::TestEnvironment(Reachability::kViaWiFi, testsupport::TestEnvironment::Time::Manual);
    return *environment;
}

// Holds two sessions and the local servers they talk to. SetUp() starts the servers only; a and b
// stay null until makeSessions() is called. The members are public because the rows' lambdas reach
// them through an OneRoadTest reference, which protected access would not allow from the test
// class derived from it.
class OneRoadTest : public ::testing::Test {
public:
    void SetUp() override {
        env();
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(services.listen());
        storage.install(services.server());
        UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
    }

    // Runs after every completed row, called by hand while a and b are set, and once more by the
    // test framework at the end, when both are null again; hence the null check.
    void TearDown() override {
        for (const auto& session : {a, b}) {
            if (session) {
                session->protocol().disconnect();
            }
        }
        LogicManager::sharedLogicManager().logout();
        // Lets work still queued by one row finish here, before it can mix with the next row's
        // sessions.
        EXPECT_TRUE(drainQueues());
    }

    // A and B, each with its store holding the agent and the customer, signed in on its own link: made by
    // the facade, A the current session, or made with a host of the test's own.
    void makeSessions(bool byFacade) {
        // Counts on through both rounds, because the message server and the lines it has received
        // outlive a row. New names each time (roada1 and roadb1, then roada2 and roadb2) let
        // linesOf() count the current row's lines alone and give each agent an account and a store
        // of his own.
        static int run = 0;
        ++run;
        agentA = u"roada%1"_s.arg(run);
        agentB = u"roadb%1"_s.arg(run);
        if (byFacade) {
            // A null host is also how endA() and the server-error row tell that the facade made
            // the sessions.
            host.reset();
            // A becomes the current session and B is only created beside it. Work done for B that
            // asked for the current session would therefore end up with A, which is what the rows
            // look for.
            CurrentSession::begin(LogicManager::sharedLogicManager());
            a = CurrentSession::current();
            b = Session::create(LogicManager::sharedLogicManager());
        } else {
            // One host serves both sessions, so what it is asked can be told apart only by the
            // session that comes with the question.
            host = std::make_unique<testsupport::FakeSessionHost>(SessionFacts(), server.address());
            a = Session::create(*host);
            b = Session::create(*host);
        }
        // The HTTP row expects exactly one request per path, and requests left from an earlier row
        // would spoil that count.
        services.clearReceived();
        for (const auto& [session, agent] : {std::pair{a, agentA}, std::pair{b, agentB}}) {
            ASSERT_TRUE(session->openStore(agent).store);
            // Declared outside the write because setAgentRow() needs its id after the row has been
            // inserted.
            UserDB me;
            ASSERT_TRUE(session->store()->write([&](store::WriteContext& w) {
                me.pin = LogicManager::getAppPin(agent, QString());
                me.rawPin = agent;
                w.insert(me);
                UserDB customer;
                customer.pin = LogicManager::getAppPin(kCustomer, kCustomerApp);
                customer.rawPin = kCustomer;
                customer.appID = kCustomerApp;
                // The starting value for the presence row: the push must change it in B's store
                // and leave it at 1 in A's.
                customer.presence = 1;
                w.insert(customer);
            }));
            session->setAgentRow(me.id);
            session->facts().update([&](SessionFacts& facts) {
                facts.pin = agent;
                facts.appPin = LogicManager::getAppPin(agent, QString());
                // Built from the agent's name, so the query of an HTTP request shows whose session
                // sent it.
                facts.aid = u"aid-"_s + agent;
                // Each server address in the facts points at the one local HTTP service, which
                // records what it receives.
                facts.servers.fill(services.baseUrl());
            });
            // The account has to exist before the login below asks for it.
            server.addAccount(agent, kPassword);
            SessionFacts facts;
            facts.username = agent;
            facts.password = kPassword;
            facts.presence = u"1"_s;
            facts.authClientType = u"mvk_ios"_s;
            session->protocol().login(server.address(), false, std::make_shared<const SessionFacts>(facts));
        }
        // The logins run on their own, so both are waited for together. A link's aid, empty until
        // then, is taken as the sign that its sign-in was answered; this is not the aid set in the
        // facts above.
        ASSERT_TRUE(
            waitUntil([&] { return !a->protocol().aid().isEmpty() && !b->protocol().aid().isEmpty(); }));
        // As a sign-in's answer does: what each agent starts from here on ends with his session.
        for (const auto& [session, agent] : {std::pair{a, agentA}, std::pair{b, agentB}}) {
            session->setLogined(true);
            session->beginWork(agent);
        }
    }

    // A's and B's stores hold their agents' settings, and each session has them as its sign-in does.
    void loadSettings(const SystemSetting::Values& ofA, const SystemSetting::Values& ofB) {
        // Both records are written before loadSetting(), so that each session's settings in memory
        // start from its own store. The checks at the end make sure that loading left the records
        // as they were written.
        ASSERT_TRUE(storeSettings(a, ofA));
        ASSERT_TRUE(storeSettings(b, ofB));
        a->settings().loadSetting();
        b->settings().loadSetting();
        ASSERT_EQ(storedSettings(a), fieldsOf(ofA));
        ASSERT_EQ(storedSettings(b), fieldsOf(ofB));
    }

    int linesOf(const QString& type, const QString& agent) const {
        int count = 0;
        for (const QJsonObject& line : server.received()) {
            // The condition is true only when both type and sender match, and adds 1 then and 0
            // otherwise.
            count += line.value(u"type"_s).toString() == type &&
                     line.value(u"from"_s).toObject().value(u"pin"_s).toString() == agent;
        }
        return count;
    }

    static std::optional<UserDB> customerIn(const std::shared_ptr<Session>& session) {
        // Looked up by the same app pin that makeSessions() stored. The result is empty if there
        // is no such row, so a caller that dereferences it at once relies on makeSessions() having
        // run.
        return session->store()->main().findFirst(&UserDB::pin,
                                                  LogicManager::getAppPin(kCustomer, kCustomerApp));
    }

    // A ends: signed out by the facade when it made A the current session, else ended by the test.
    void endA() {
        if (host) {
            a->end();
        } else {
            LogicManager::sharedLogicManager().logout();
        }
        ASSERT_TRUE(a->ended());
    }

    // A goods message from the customer in B's store, its card not filled in yet.
    void storeGoodsMessage(const QString& tmpId) {
        ASSERT_TRUE(b->store()->write([&](store::WriteContext& w) {
            MessageDB row;
            row.msgTmpId = tmpId;
            row.msgContent = u"https://item.shop.example/100001.html"_s;
            w.insert(row);
            MessageExtendInfoDB card;
            // The message is inserted before this reference to it is taken, and both rows go in
            // with one write, so the card is not seen without its message.
            card.owerMsg = store::refTo(row);
            card.msgPId = u"100001"_s;
            w.insert(card);
        }));
    }
    QString cardTitle(const QString& tmpId) const {
        // A missing store, message, card or title gives an empty string alike, so a caller can
        // poll this until the title arrives.
        const std::shared_ptr<store::Store> store = b->store();
        const auto row = store ? store->main().findFirst(&MessageDB::msgTmpId, tmpId) : std::nullopt;
        const auto card = row ? row->extendInfo(store->main()) : std::nullopt;
        return card ? card->msgTitle.value_or(QString()) : QString();
    }

    // Waits until the line has left B's link (and lets what A might have sent arrive too).
    void expectOnBsLinkOnly(const QString& type) {
        // B's line is awaited first on purpose. Looking at A's link before that would find nothing
        // simply because nothing had been sent yet.
        EXPECT_TRUE(waitUntil([&] { return linesOf(type, agentB) == 1; })) << type.toStdString();
        ASSERT_TRUE(drainQueues());
        EXPECT_EQ(linesOf(type, agentA), 0) << type.toStdString();
    }

    // Members go in reverse order of declaration: the sessions first, then their host, the HTTP
    // services, the storage and last this server. Moving one can leave a session or a server with
    // something already destroyed.
    MessageServer server;
    // Installed on the services' server, which it outlives.
    ObjectStorage storage{u"AK-road"_s, u"SK-road"_s};
    HttpServices services;
    // Made before the sessions it hosts and gone after them; null when the facade made them.
    std::unique_ptr<testsupport::FakeSessionHost> host;
    QString agentA;
    QString agentB;
    std::shared_ptr<Session> a;
    std::shared_ptr<Session> b;
};

// Runs every row with both ways of making the sessions, on a new pair each time. A failed ASSERT
// inside a row leaves only that row's lambda, so the rows after it still get their turn.
TEST_F(OneRoadTest, WhatOneSessionIsHandedReachesThatSessionAloneWhicheverIsCurrent) {
    const struct Row {
        const char* name;
        std::function<void(OneRoadTest&)> run;
    } rows[] = {
        {"B's handler stores a customer's text under the customer's conversation",
         [](OneRoadTest& t) {
             t.b->incoming().createHandler(u"text"_s)->process(
                 customerText(4242, kCustomer, kCustomerApp, t.agentB));
             // Looked up without waiting, so this also requires the message to be stored by the
             // time process() returns.
             const auto row =
                 t.b->store()->main().first<MessageDB>(store::key(&MessageDB::msgIdLL) == qint64(4242));
             ASSERT_TRUE(row);
             const auto customer = customerIn(t.b);
             ASSERT_TRUE(customer);
             // The customer is both the sender and the owner of the conversation; the agent the
             // text was addressed to is neither.
             EXPECT_EQ(row->showOwner, store::refTo(*customer));
             EXPECT_EQ(row->sender, store::refTo(*customer));
             EXPECT_FALSE(t.a->store()
                              ->main()
                              .first<MessageDB>(store::key(&MessageDB::msgIdLL) == qint64(4242))
                              .has_value());
         }},
        {"a presence push for B updates B's store only",
         [](OneRoadTest& t) {
             auto model = std::make_shared<MessageModel>();
             auto body = std::make_shared<BroadcastSubMsgModel>();
             // The pin and app together must match the customer row made by makeSessions(), or the
             // push would find nobody to update.
             body->uid = kCustomer;
             body->app = kCustomerApp;
             body->ec = 1;
             body->ct = 1;
             // Arrives as the customer's presence: B's row goes from 1 to 6.
             body->inf = 6;
             model->subMsgModel = body;
             process_broadcast(*t.b, model);
             EXPECT_EQ(customerIn(t.b)->presence, 6);
             EXPECT_EQ(customerIn(t.a)->presence, 1);
         }},
        {"B's read receipt leaves on B's link only",
         [](OneRoadTest& t) {
             // Set before the text is processed, so that the message comes into the chat B is
             // looking at and a read receipt is due.
             t.b->setShownChat(LogicManager::getAppPin(kCustomer, kCustomerApp));
             t.b->incoming().createHandler(u"text"_s)->process(
                 customerText(4243, kCustomer, kCustomerApp, t.agentB));
             t.expectOnBsLinkOnly(u"msg_read_ack"_s);
         }},
        {"B's flag request leaves on B's link only",
         [](OneRoadTest& t) {
             auto handler = t.b->incoming().createHandler(u"text"_s);
             // The handler is kept in a variable because this must be set on it before process()
             // runs.
             handler->setIsGetFlag(true);
             handler->process(customerText(4244, kCustomer, kCustomerApp, t.agentB));
             t.expectOnBsLinkOnly(u"get_customer_starred_flag"_s);
         }},
        {"B's do-not-disturb period is kept with B's own other settings, in B's store only",
         [](OneRoadTest& t) {
             t.loadSettings(kSettingsOfA, kSettingsOfB);
             QPointer<MsgDndTimeSetting> period = new MsgDndTimeSetting(t.b);
             period->setEnabled(true);
             // From 22:00 to 07:00, 1320 and 420 in minutes: a period across midnight, whose start
             // is greater than its end.
             period->setStart(22 * 60);
             period->setEnd(7 * 60);
             period->saveAndSend();
             // Called last, since the row neither deletes the presenter nor uses it again.
             period->releaseWhenDone();
             t.expectOnBsLinkOnly(u"set_sys_setting"_s);
             // Only the period is changed in the expectation. Since A's settings share no value
             // with B's, any field taken from A during the save would show up as a difference.
             SystemSetting::Values expected = kSettingsOfB;
             expected.msgDndTimeEnable = true;
             expected.msgDndStartTime = 22 * 60;
             expected.msgDndEndTime = 7 * 60;
             EXPECT_EQ(storedSettings(t.b), fieldsOf(expected));
             EXPECT_EQ(storedSettings(t.a), fieldsOf(kSettingsOfA));
             // What A's alert asks stays A's own, and B has what B's store has.
             EXPECT_EQ(fieldsOf(t.a->settings().snapshot()), fieldsOf(kSettingsOfA));
             EXPECT_EQ(fieldsOf(t.b->settings().snapshot()), fieldsOf(expected));
         }},
        {"the server's do-not-disturb period on B's link is B's alone",
         [](OneRoadTest& t) {
             t.loadSettings(kSettingsOfA, kSettingsOfB);
             auto reply = std::make_shared<MessageModel>();
             auto body = std::make_shared<GetSysSetting_Down>();
             body->name = u"msg_setting"_s;
             // The value is itself JSON text, with times as hours and minutes. The settings keep
             // minutes, so 23:15 must become 23 * 60 + 15 = 1395 and 06:45 must become 405.
             body->val = uR"({"dndTime":{"enable":true,"start":"23:15","end":"06:45"}})"_s;
             reply->subMsgModel = body;
             ProtocalAdaptor::dealDndSetting(*t.b, reply);
             SystemSetting::Values expected = kSettingsOfB;
             expected.msgDndTimeEnable = true;
             expected.msgDndStartTime = 23 * 60 + 15;
             expected.msgDndEndTime = 6 * 60 + 45;
             EXPECT_EQ(storedSettings(t.b), fieldsOf(expected));
             EXPECT_EQ(storedSettings(t.a), fieldsOf(kSettingsOfA));
             EXPECT_EQ(fieldsOf(t.a->settings().snapshot()), fieldsOf(kSettingsOfA));
             EXPECT_EQ(fieldsOf(t.b->settings().snapshot()), fieldsOf(expected));
         }},
        {"B's contacts, their groups and a colleague search leave on B's link only",
         [](OneRoadTest& t) {
             // The contact service is shared by all sessions, so the session passed along with it
             // has to decide which link is used.
             QPointer<RootGroups> roots = new RootGroups(ContactListService::sharedInstance(), t.b);
             roots->doGetDatas();
             t.expectOnBsLinkOnly(u"org_new"_s);
             // Deleted only after its request has been seen at the server, so that going away
             // cannot cut the request short.
             delete roots;
             // The callback does nothing because the row looks only at the line that is sent, not
             // at what is found.
             ContactListService::sharedInstance().search(
                 *t.b, QString(), u"甲"_s, QString(),
                 [](const ContactSections&, const std::optional<LogicError>&) {});
             t.expectOnBsLinkOnly(u"search"_s);
         }},
        {"B's HTTP requests, of a part and of presenters, go as B",
         [](OneRoadTest& t) {
             // No message with this temporary id was stored: the row is about the request and not
             // about filling in a card.
             t.b->incoming().getProductInfoWithPid(u"100001"_s, u"tmp-road"_s);
             CustomerRemark remark(t.b);
             remark.load(*customerIn(t.b));
             CumServiceList agents(t.b);
             agents.load();
             // Each request's own names for the agent and his session.
             const struct {
                 const char* path;
                 const char* pin;
                 const char* aid;
             } requests[] = {{"/request.do", "_pin_", "_token_"},
                             {"/httpApi/customer/api", "waiter", "aid"},
                             {"/mobile/api.action", "clientPin", "clientsid"}};
             for (const auto& request : requests) {
                 SCOPED_TRACE(request.path);
                 const QString path = QString::fromLatin1(request.path);
                 // Exactly one: a second request to the same path, whoever sent it, would make the
                 // count 2.
                 ASSERT_TRUE(waitUntil([&] { return t.services.received(path).size() == 1; }));
                 const QUrlQuery query = t.services.received(path).first().query;
                 // In the facade's round this is the eighth row, so the query must carry roadb8
                 // here and aid-roadb8 below, as makeSessions() put them in B's facts.
                 EXPECT_EQ(query.queryItemValue(QString::fromLatin1(request.pin)), t.agentB);
                 EXPECT_EQ(query.queryItemValue(QString::fromLatin1(request.aid)), u"aid-"_s + t.agentB);
             }
         }},
        {"a server error on B's link reaches B's host once, with B, and not A",
         [](OneRoadTest& t) {
             // The handler is called directly with an empty message, so the error concerns B only
             // through the session passed in.
             process_after_login_internal_error(*t.b, std::make_shared<MessageModel>());
             ASSERT_TRUE(drainQueues());
             if (t.host) {
                 // What follows is the host's to decide; it was asked once, about B.
                 const QList<testsupport::FakeSessionHost::Ask> asks = t.host->asks();
                 // Stops the row here if the host was not asked, because first() below needs an
                 // element.
                 ASSERT_EQ(asks.size(), 1);
                 EXPECT_EQ(asks.first().session, t.b.get());
                 EXPECT_TRUE(asks.first().what.startsWith(u"linkEnded"_s)) << asks.first().what.toStdString();
             } else {
                 // The facade ends a session that is not the current one.
                 EXPECT_TRUE(t.b->ended());
                 EXPECT_FALSE(t.b->isLogined());
             }
             EXPECT_FALSE(t.a->ended());
             EXPECT_TRUE(t.a->isLogined());
         }},
        {"B's request is cancelled when B ends, not when A does",
         [](OneRoadTest& t) {
             // The sink may be called from other threads, hence the mutex. Both objects are shared
             // with the sink, so a call still running when the row ends does not touch something
             // destroyed.
             auto lines = std::make_shared<QStringList>();
             auto linesMutex = std::make_shared<QMutex>();
             Log::setSink([lines, linesMutex](const QString& line) {
                 QMutexLocker lock(linesMutex.get());
                 lines->append(line);
             });
             // The log is where a cancellation shows, so the row counts the lines that contain
             // this text.
             const auto cancelled = [&] {
                 QMutexLocker lock(linesMutex.get());
                 return int(lines->filter(u"cancel request:HttpGetProductInfo"_s).size());
             };
             // A failed ASSERT inside a helper returns from the helper only; this wrapper makes it
             // end the row as well.
             ASSERT_NO_FATAL_FAILURE(t.storeGoodsMessage(u"tmp-road-1"_s));
             // Holding the reply keeps B's request under way while A ends. Without it the answer
             // could come first and the row would prove nothing.
             t.services.holdReplies(u"/request.do"_s);
             t.b->incoming().getProductInfoWithPid(u"100001"_s, u"tmp-road-1"_s);
             ASSERT_TRUE(waitUntil([&] { return t.services.heldReplies().count() == 1; }));
             ASSERT_NO_FATAL_FAILURE(t.endA());
             t.services.heldReplies().releaseAll();
             // A filled-in title shows that the request survived A's end and that its reply still
             // reached B's store.
             EXPECT_TRUE(waitUntil([&] { return !t.cardTitle(u"tmp-road-1"_s).isEmpty(); }))
                 << "B's goods card never got its details";
             // Checked only after the card has its details, so that a cancellation set off by A's
             // end has had time to be logged.
             EXPECT_EQ(cancelled(), 0);

             t.b->incoming().getProductInfoWithPid(u"100001"_s, u"tmp-road-2"_s);
             // Releasing the first reply did not stop the holding, so this new request is held too
             // and the count is 1 again.
             ASSERT_TRUE(waitUntil([&] { return t.services.heldReplies().count() == 1; }));
             t.b->end();
             EXPECT_TRUE(waitUntil([&] { return cancelled() == 1; })) << "B's request outlived B";
             // The next row's replies are not held.
             t.services.heldReplies().stopHolding();
             t.services.heldReplies().releaseAll();
             ASSERT_TRUE(drainQueues());
             // Removed only after the queues are drained, so lines logged by the last of the work
             // still have their sink.
             Log::setSink(nullptr);
         }},
        {"B's upload to the storage is signed with the credentials of B's own sign-in",
         [](OneRoadTest& t) {
             // Each sign-in's answer hands its session the storage's host and keys; A's came last, with keys
             // of its own.
             const auto answer = [&](const std::shared_ptr<Session>& session, const QString& agent,
                                     const QString& accessKey, const QString& secretKey) {
                 auto model = std::make_shared<MessageModel>();
                 model->aid = u"aid-"_s + agent;
                 auto body = std::make_shared<AuthResultSubMsgModel>();
                 body->obxHost = u"127.0.0.1:%1"_s.arg(t.services.port());
                 body->obxAccessKey = accessKey;
                 body->obxSecretKey = secretKey;
                 model->subMsgModel = body;
                 // Handled as if the message server had just answered this session's sign-in,
                 // without a real answer on the link.
                 process_auth_result(*session, model);
             };
             answer(t.b, t.agentB, t.storage.accessKey(), t.storage.secretKey());
             // The storage was set up with the keys given to B. If the upload took the keys that
             // came last, whichever session they belonged to, it would be signed with these and
             // refused.
             answer(t.a, t.agentA, u"AK-other"_s, u"SK-other"_s);
             // Empty until the callback has run, which tells no answer yet from a failed upload.
             // It is shared with the callback, so an answer after the wait has given up still has
             // somewhere to go.
             const auto uploaded = std::make_shared<std::optional<bool>>();
             t.b->requests().uploadReplyMsg([uploaded](bool ok) { *uploaded = ok; });
             ASSERT_TRUE(waitUntil([&] { return uploaded->has_value(); }));
             EXPECT_EQ(*uploaded, std::optional<bool>(true));
             EXPECT_EQ(t.storage.refusedCount(), 0);
             // The object's name ends in the agent's: roadb11 in the facade's round, where this is
             // the eleventh row.
             EXPECT_TRUE(t.storage.hasObject(u"QW_SHOP_AUTOREPLY_%1.xml"_s.arg(t.agentB)));
         }},
    };
    for (const bool byFacade : {true, false}) {
        for (const Row& row : rows) {
            // Adds the row's name and the way the sessions were made to each failure, as the same
            // lambda runs in both rounds.
            SCOPED_TRACE(std::string(row.name) +
                         (byFacade ? " (made by the facade)" : " (made with a test's host)"));
            ASSERT_NO_FATAL_FAILURE(makeSessions(byFacade));
            row.run(*this);
            // Lets the row's own work settle while its sessions are still signed in; TearDown()
            // then disconnects them.
            ASSERT_TRUE(drainQueues());
            TearDown();
            // Let go before the next makeSessions() replaces the host, which must not disappear
            // under sessions that still use it.
            a.reset();
            b.reset();
        }
    }
}

} // namespace
