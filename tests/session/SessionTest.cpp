// The session core end to end against the local message server and HTTP
// services on loopback, on a manual clock: sign-in chain and errors, the
// signed-in sequence, heartbeat, reconnection and logout.
#include "LoopbackPlatform.h"
#include "Person.h"

#include "DBModel/ShopDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/TrackerManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "NetManager/Endpoints.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "app/SessionReactions.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/net/Reachability.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SettingBodies.h"
#include "request/RequestBase.h"
#include "testmain/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>

using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kPin = testsupport::kAgentPin;
const QString kPassword = testsupport::kAgentPassword;

// Installed before the facade is first created; it keeps using them for the rest of the process.
// The app's reactions show what the session asks for (its dialogs).
testsupport::TestEnvironment& env() {
    static auto* environment =
        new testsupport::TestEnvironment(Reachability::kViaWiFi, testsupport::TestEnvironment::Time::Manual);
    static auto* reactions = new SessionReactions(nullptr, LogicManager::sharedLogicManager());
    Q_UNUSED(reactions);
    return *environment;
}

struct Outcome {
    int calls = 0;
    std::optional<LogicError> error;
    LogicManager::LoginCallback callback() {
        return [this](const QVariant&, const std::optional<LogicError>& e) {
            ++calls;
            error = e;
        };
    }
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        env();
        ASSERT_EQ(platform.start(env().folder()), QString());
        ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
        env().reachability.status = Reachability::kViaWiFi;
    }

    void TearDown() override {
        logic().logout();
        UserDefaulManager::setAutoLogin(false);
        EXPECT_TRUE(drainQueues());
    }

    static LogicManager& logic() { return LogicManager::sharedLogicManager(); }

    void signIn() {
        ASSERT_EQ(testsupport::signIn(), QString());
        ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("get_sys_setting")) == signIns + 1; }));
        ++signIns;
    }

    int count(const QString& type) const { return int(server.receivedTypes().count(type)); }

    // Every message the server received after the one at `from` carries the
    // session id of the connection that signed in last.
    void expectOnlyAuthBeforeAuthResult(qsizetype from) {
        const QList<QJsonObject> received = server.received();
        ASSERT_LT(from, received.size());
        EXPECT_EQ(received[from].value(QStringLiteral("type")).toString(), QStringLiteral("auth"));
        QString aid;
        for (MessageServerConnection* connection : server.connections()) {
            if (connection->signedIn()) {
                aid = connection->aid();
            }
        }
        ASSERT_FALSE(aid.isEmpty());
        for (qsizetype i = from + 1; i < received.size(); ++i) {
            EXPECT_EQ(received[i].value(QStringLiteral("aid")).toString(), aid)
                << received[i].value(QStringLiteral("type")).toString().toStdString();
        }
    }

    void advance(qint64 ms) {
        env().clock.advance(ms);
        ASSERT_TRUE(drainQueues());
    }

    testsupport::LoopbackPlatform platform;
    MessageServer& server = platform.server;
    HttpServices& services = platform.services;
    int signIns = 0;
    std::shared_ptr<Session> ended;
};

TEST_F(SessionTest, SignInRunsTheChainThenTheSignedInSequenceInOrder) {
    Outcome second;
    Outcome first;
    logic().login(kPin, kPassword, false, 1, 1, true, QString(), first.callback());
    // A request while one runs is refused at once with its own code.
    logic().login(kPin, kPassword, false, 1, 1, true, QString(), second.callback());
    EXPECT_EQ(second.calls, 1);
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->code, LogicManager::kErrorLoginRunning);

    ASSERT_TRUE(waitUntil([&] { return first.calls == 1; }, 10000));
    EXPECT_FALSE(first.error);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("client_heartbeat")) == 1; }));
    EXPECT_TRUE(logic().isLogined());
    EXPECT_FALSE(logic().isLoginning());
    EXPECT_TRUE(logic().dataBaseIsReady());
    EXPECT_EQ(logic().currentPin(), kPin);
    EXPECT_FALSE(logic().getAid().isEmpty());
    ASSERT_TRUE(logic().getCurrentLoginUser());
    EXPECT_EQ(logic().getCurrentLoginUser()->pin, QStringLiteral("vu.ruvozi") + kPin);

    const QStringList expected = {QStringLiteral("auth"),
                                  QStringLiteral("set_push_apns"),
                                  QStringLiteral("get_user_info"),
                                  QStringLiteral("get_waiter_info"),
                                  QStringLiteral("status"),
                                  QStringLiteral("get_new_notice_type"),
                                  QStringLiteral("chat_session_log"),
                                  QStringLiteral("push_unread"),
                                  QStringLiteral("get_sys_setting"),
                                  QStringLiteral("client_heartbeat")};
    const QStringList types = server.receivedTypes();
    EXPECT_EQ(types.first(), QStringLiteral("auth"));
    qsizetype at = 0;
    for (const QString& type : expected) {
        const qsizetype found = types.indexOf(type, at);
        ASSERT_GE(found, at) << type.toStdString() << " missing or out of order in "
                             << types.join(QLatin1Char(',')).toStdString();
        at = found + 1;
    }
    expectOnlyAuthBeforeAuthResult(0);

    // A request for the account signed in answers at once that it is, and sends nothing.
    Outcome third;
    logic().login(kPin.toUpper(), kPassword, false, 1, 1, true, QString(), third.callback());
    EXPECT_EQ(third.calls, 1);
    EXPECT_FALSE(third.error);
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(third.calls, 1);
    EXPECT_EQ(count(QStringLiteral("auth")), 1);
    EXPECT_TRUE(logic().isLogined());
}

// A sign-in asked for while the session is signed in answers at once when it asks for the sign-in that holds
// (above); any other, another account or another password, is the server's to judge, once the session signed
// in has signed out.
TEST_F(SessionTest, AnotherSignInAskedWhileSignedInSignsTheSessionOutFirst) {
    server.addAccount(QStringLiteral("agent02"), QStringLiteral("secret02"));
    const struct {
        const char* what;
        QString name;
        QString password;
        bool signsIn;
    } rows[] = {
        {"another account", QStringLiteral("agent02"), QStringLiteral("secret02"), true},
        {"the same account with another password", kPin, QStringLiteral("wrong-password"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(testsupport::signIn(), QString());
        const std::shared_ptr<Session> first = CurrentSession::current();
        const int auths = count(QStringLiteral("auth"));
        Outcome outcome;
        logic().login(row.name, row.password, false, 1, 1, true, QString(), outcome.callback());
        ASSERT_TRUE(waitUntil([&] { return outcome.calls == 1; }, 10000));
        EXPECT_TRUE(first->ended());
        EXPECT_EQ(count(QStringLiteral("auth")), auths + 1);
        EXPECT_EQ(!outcome.error, row.signsIn);
        EXPECT_EQ(logic().isLogined(), row.signsIn);
        if (row.signsIn) {
            EXPECT_EQ(logic().currentPin(), row.name);
        }
        logic().logout();
        ASSERT_TRUE(drainQueues());
    }
}

TEST_F(SessionTest, EverySignInErrorReachesTheCaller) {
    struct Case {
        int code;
        bool serverMessage; // refused with "server_msg" instead of "failure"
    };
    std::vector<Case> cases;
    for (int code = 100; code <= 111; ++code) {
        cases.push_back({code, false});
    }
    for (int code : {5, 110, 195}) {
        cases.push_back({code, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.serverMessage) {
            server.setSignInRefusal(0);
            server.setHandler(QStringLiteral("auth"), [code = c.code](MessageServerConnection& connection,
                                                                      const QJsonObject& message) {
                connection.reply(
                    message, QStringLiteral("server_msg"),
                    QJsonObject{{QStringLiteral("code"), code},
                                {QStringLiteral("msgtext"), QStringLiteral("refused %1").arg(code)}});
            });
        } else {
            server.setSignInRefusal(c.code);
        }
        Outcome outcome;
        logic().login(kPin, kPassword, false, 1, 1, true, QString(), outcome.callback());
        ASSERT_TRUE(waitUntil([&] { return outcome.calls == 1; }, 10000));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_EQ(outcome.error->domain, QStringLiteral("UnKnowErrorDomain"));
        EXPECT_FALSE(logic().isLogined());
        EXPECT_FALSE(logic().isLoginning());
        EXPECT_FALSE(logic().dataBaseIsReady());
    }
}

// Codes past the int range reach the caller whole: cut to int, 2^32 + 100 would read as 100 (a new
// device) and 2^32 - 20 as -20 (another sign-in running).
constexpr qint64 kPastIntCodes[] = {(qint64(1) << 32) + 100, (qint64(1) << 32) - 20};

void refuseSignInsWith(MessageServer& server, qint64 code, bool serverMessage) {
    server.setSignInRefusal(serverMessage ? 0 : code);
    if (!serverMessage) {
        return;
    }
    server.setHandler(
        QStringLiteral("auth"), [code](MessageServerConnection& connection, const QJsonObject& message) {
            connection.reply(message, QStringLiteral("server_msg"),
                             QJsonObject{{QStringLiteral("code"), code},
                                         {QStringLiteral("msgtext"), QStringLiteral("refused")}});
        });
}

TEST_F(SessionTest, SignInErrorCodesPastTheIntRangeReachTheCallerWhole) {
    // Refusals by "failure" first: the "server_msg" ones replace the server's sign-in.
    for (const bool serverMessage : {false, true}) {
        for (const qint64 code : kPastIntCodes) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(code).arg(serverMessage).toStdString());
            refuseSignInsWith(server, code, serverMessage);
            Outcome outcome;
            logic().login(kPin, kPassword, false, 1, 1, true, QString(), outcome.callback());
            ASSERT_TRUE(waitUntil([&] { return outcome.calls == 1; }, 10000));
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code, code);
            EXPECT_FALSE(logic().isLogined());
        }
    }
}

// Neither code is one automatic login stops for: it tries again once the network poll finds the
// network reachable.
TEST_F(SessionTest, AutomaticLoginRefusedWithCodesPastTheIntRangeTriesAgain) {
    UserDefaulManager::saveLastLoginUser(kPin, kPassword, kPin, 1, 1);
    for (const qint64 code : kPastIntCodes) {
        SCOPED_TRACE(code);
        UserDefaulManager::setAutoLogin(true);
        refuseSignInsWith(server, code, false);
        const int before = count(QStringLiteral("auth"));
        logic().autoLogin();
        ASSERT_TRUE(waitUntil(
            [&] { return count(QStringLiteral("auth")) > before && !logic().isLoginning(); }, 10000));
        for (int i = 0; i < 4 && count(QStringLiteral("auth")) == before + 1; ++i) {
            advance(5000);
        }
        EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("auth")) >= before + 2; }, 10000));
        EXPECT_TRUE(logic().reOnlineNeedLogin());
        EXPECT_FALSE(logic().isLogined());
        // The attempts go on until the account may sign in: stop them before the next code.
        logic().logout();
        UserDefaulManager::setAutoLogin(false);
        advance(10000);
    }
}

TEST_F(SessionTest, AutomaticLoginRefusedWith100IsFinal) {
    UserDefaulManager::saveLastLoginUser(kPin, kPassword, kPin, 1, 1);
    UserDefaulManager::setAutoLogin(true);
    server.setSignInRefusal(100);
    logic().autoLogin();
    ASSERT_TRUE(
        waitUntil([&] { return count(QStringLiteral("auth")) == 1 && !logic().isLoginning(); }, 10000));
    EXPECT_FALSE(logic().reOnlineNeedLogin());
    for (int i = 0; i < 8; ++i) {
        advance(5000);
    }
    EXPECT_EQ(count(QStringLiteral("auth")), 1);
    EXPECT_FALSE(logic().isLogined());
}

TEST_F(SessionTest, HeartbeatLeavesAtOnceThenEvery20Seconds) {
    signIn();
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("client_heartbeat")) == 1; }));
    advance(19000);
    EXPECT_EQ(count(QStringLiteral("client_heartbeat")), 1);
    advance(1000);
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("client_heartbeat")) == 2; }));
    advance(20000);
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("client_heartbeat")) == 3; }));
}

TEST_F(SessionTest, ALinkDroppedByTheServerSignsInAgainAtOnce) {
    signIn();
    const qsizetype before = server.received().size();
    for (MessageServerConnection* connection : server.connections()) {
        connection->close();
    }
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("auth")) == 2; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("get_sys_setting")) == 2; }, 10000));
    EXPECT_TRUE(logic().isLogined());
    expectOnlyAuthBeforeAuthResult(before);
}

// The close of the dropped link waits on the socket queue behind whatever is
// queued there; the new sign-in's credentials are set meanwhile and must survive it.
TEST_F(SessionTest, ASignInAfterADropKeepsItsCredentialsWhileTheOldLinkIsStillClosing) {
    signIn();
    QSemaphore gate;
    std::optional<QSemaphoreReleaser> opened(std::in_place, gate);
    SerialQueue::socketQueue().async([&gate] { gate.acquire(); });
    const qsizetype from = services.received().size();
    logic().dealServeError(0, std::nullopt, false); // what a dropped link leads to
    // The server list is asked for once the new attempt has set its credentials.
    ASSERT_TRUE(waitUntil([&] {
        bool token = false;
        for (const HttpServices::Received& request : services.received().mid(from)) {
            token = token || request.path == u"/loginToken/get.do";
            if (token && request.path == u"/locate") {
                return true;
            }
        }
        return false;
    }));
    opened.reset();
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("get_sys_setting")) == 2; }, 10000));
    EXPECT_TRUE(logic().isLogined());
    EXPECT_EQ(count(QStringLiteral("auth")), 2);
}

TEST_F(SessionTest, ANetworkLossSignsInAgain3SecondsAfterTheNetworkIsBack) {
    signIn();
    env().reachability.status = Reachability::kNotReachable;
    logic().handNetNoti();
    EXPECT_FALSE(logic().isLogined());
    advance(5000);
    advance(5000);
    EXPECT_EQ(count(QStringLiteral("auth")), 1);

    env().reachability.status = Reachability::kViaWiFi;
    advance(5000); // the poll sees the network back
    const qsizetype before = server.received().size();
    advance(2900);
    EXPECT_EQ(count(QStringLiteral("auth")), 1);
    advance(100);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("get_sys_setting")) == 2; }, 10000));
    EXPECT_EQ(count(QStringLiteral("auth")), 2);
    EXPECT_TRUE(logic().isLogined());
    qsizetype auth = before;
    while (server.received()[auth].value(QStringLiteral("type")).toString() != u"auth") {
        ++auth;
    }
    expectOnlyAuthBeforeAuthResult(auth);
}

TEST_F(SessionTest, LogoutSendsOutAndClosesTheStore) {
    signIn();
    logic().logout();
    EXPECT_TRUE(waitUntil([&] { return count(QStringLiteral("out")) == 1; }));
    EXPECT_FALSE(logic().isLogined());
    EXPECT_FALSE(logic().reOnlineNeedLogin());
    EXPECT_FALSE(logic().dataBaseIsReady());
    EXPECT_TRUE(logic().currentPin().isEmpty());
    EXPECT_TRUE(logic().getAid().isEmpty());
}

// The requests carry what the session knows: the agent and the session the server opened. After logout
// nothing of the agent is left in the facts the facade answers, not even the password; the addresses stay.
TEST_F(SessionTest, RequestsCarryTheOpenedSessionAndLogoutLeavesOnlyTheAddresses) {
    signIn();
    ASSERT_TRUE(
        waitUntil([&] { return !services.received(QStringLiteral("/pluginapi/getList")).isEmpty(); }));
    const QUrlQuery query = services.received(QStringLiteral("/pluginapi/getList")).last().query;
    EXPECT_EQ(query.queryItemValue(QStringLiteral("pin")), kPin);
    ASSERT_FALSE(server.connections().isEmpty());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("aid")), server.connections().last()->aid());
    EXPECT_EQ(logic().sessionFacts()->password, kPassword);

    logic().logout();
    const std::shared_ptr<const SessionFacts> facts = logic().sessionFacts();
    EXPECT_TRUE(facts->pin.isNull());
    EXPECT_TRUE(facts->username.isEmpty());
    EXPECT_TRUE(facts->aid.isEmpty());
    EXPECT_TRUE(facts->password.isEmpty());
    EXPECT_EQ(facts->httpServerIp(6), services.baseUrl());
}

TEST_F(SessionTest, ServerEndingTheSessionAsksBeforeSigningInAgain) {
    signIn();
    auto serverMsg = [this](int code) {
        server.push(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("server_msg")},
            {QStringLiteral("ver"), QStringLiteral("4.1")},
            {QStringLiteral("body"),
             QJsonObject{{QStringLiteral("code"), code},
                         {QStringLiteral("msgtext"), QStringLiteral("server says %1").arg(code)}}}});
    };
    serverMsg(195); // a notice: shown, nothing else changes
    serverMsg(7);   // unknown: only logged
    ASSERT_TRUE(drainQueues());
    EXPECT_TRUE(logic().isLogined());

    serverMsg(5);
    ASSERT_TRUE(waitUntil([&] { return !logic().isLogined(); }));
    EXPECT_FALSE(logic().reOnlineNeedLogin());
    EXPECT_TRUE(UserDefaulManager::getAutoLoginUser().isEmpty());
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    advance(10000);
    EXPECT_EQ(count(QStringLiteral("auth")), 1);

    dialog->btnCancell(); // "退出程序": signed out for good
    EXPECT_TRUE(UserDefaulManager::getFoceOffLine());
    EXPECT_FALSE(logic().dataBaseIsReady());
    UserDefaulManager::setFoceOffLine(false);
}

// A store that opens withdraws the notice that it could not open, by what that notice is, not by its words:
// a question of the server's in the same words (the server may say anything) stays.
TEST_F(SessionTest, AStoreThatOpensWithdrawsItsOwnNoticeAndNoDialogInTheSameWords) {
    const QString words = QStringLiteral("本地聊天记录无法打开");
    FullScreenInputView* dialog = FullScreenInputView::sharedFullScreenInputView();
    const auto showsTheWords = [&] {
        return dialog->isShown() && testsupport::Person(dialog).see(words) != nullptr;
    };
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const struct {
        const char* what;
        bool storesNotice; // else the server's question
    } rows[] = {
        {"the store's notice", true},
        {"the server's question in the same words", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString pin = QStringLiteral("NoticeAgent%1").arg(row.storesNotice ? 1 : 2);
        if (row.storesNotice) {
            // A link in the store's place: the store refuses to open through it, here and at the retry.
            const QString store = UserStore::rootDir() + QLatin1Char('/') + UserStore::storeRelativePath(pin);
            const QString target = elsewhere.filePath(QStringLiteral("not-a-store"));
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(store).absolutePath()));
            ASSERT_TRUE(QFile::link(target, store));
            logic().initUserDBWithPin(pin);
            advance(500); // the store's retry
            ASSERT_TRUE(waitUntil(showsTheWords)) << "the agent is told";
            ASSERT_TRUE(QFile::remove(store));
        } else {
            signIn();
            server.push(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("server_msg")},
                            {QStringLiteral("ver"), QStringLiteral("4.1")},
                            {QStringLiteral("body"),
                             QJsonObject{{QStringLiteral("code"), 5}, {QStringLiteral("msgtext"), words}}}});
            ASSERT_TRUE(waitUntil(showsTheWords)) << "the server's question shows";
        }
        // A store opens, as at a start with the account remembered.
        logic().initUserDBWithPin(pin);
        ASSERT_TRUE(CurrentSession::currentStore());
        ASSERT_TRUE(drainQueues());
        EXPECT_EQ(showsTheWords(), !row.storesNotice);
        if (!row.storesNotice) {
            ASSERT_TRUE(testsupport::Person(dialog).tap(QStringLiteral("退出程序")));
            EXPECT_FALSE(dialog->isShown());
            UserDefaulManager::setFoceOffLine(false);
        }
        logic().logout();
        ASSERT_TRUE(drainQueues());
    }
}

TEST_F(SessionTest, PresenceSubscriptionsGoOutOncePerSessionInBatchesOf20) {
    QList<StatusSubItem> items;
    for (int i = 0; i < 45; ++i) {
        StatusSubItem item;
        item.uid = QStringLiteral("Buyer%1").arg(i);
        item.app = QStringLiteral("shop.buyer");
        items.append(item);
    }
    logic().status_subSomeBody(items); // not signed in: nothing
    signIn();
    const int before = count(QStringLiteral("status_sub"));
    logic().status_subSomeBody(items);
    logic().status_subSomeBody(items);
    ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("status_sub")) == before + 3; }));
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(count(QStringLiteral("status_sub")), before + 3);
    QList<int> sizes;
    for (const QJsonObject& message : server.received(QStringLiteral("status_sub"))) {
        sizes.append(int(message.value(QStringLiteral("body")).toArray().size()));
    }
    EXPECT_EQ(sizes.mid(sizes.size() - 3), (QList<int>{20, 20, 5}));
}

TEST_F(SessionTest, OpeningTheStoreKeepsTheSamePinsStoreAndClosesAnotherPinsFirst) {
    logic().initUserDBWithPin(QStringLiteral("AgentA"));
    const auto first = CurrentSession::currentStore();
    ASSERT_TRUE(first);
    ASSERT_TRUE(logic().getCurrentLoginUser());
    EXPECT_EQ(logic().getCurrentLoginUser()->pin, QStringLiteral("vu.ruvoziagenta"));
    EXPECT_NE(logic().managerObjId(), 0);
    EXPECT_EQ(logic().managerObjId(), logic().getCurrentLoginUser()->id);
    EXPECT_TRUE(QFileInfo(logic().getPicDir()).isDir());
    EXPECT_TRUE(QFileInfo(logic().getVoiceDir()).isDir());
    EXPECT_TRUE(logic().getGuidJpgFilePath().endsWith(QStringLiteral(".jpg")));
    EXPECT_NE(logic().getGuidJpgFilePath(), logic().getGuidJpgFilePath());

    logic().initUserDBWithPin(QStringLiteral("AgentA"));
    EXPECT_EQ(CurrentSession::currentStore(), first);

    logic().initUserDBWithPin(QStringLiteral("AgentB"));
    ASSERT_TRUE(CurrentSession::currentStore());
    EXPECT_NE(CurrentSession::currentStore()->filePath(), first->filePath());
    EXPECT_TRUE(CurrentSession::currentStore()->filePath().contains(
        UserStore::pinToDirName(QStringLiteral("AgentB"))));
    EXPECT_EQ(logic().getCurrentLoginUser()->pin, QStringLiteral("vu.ruvoziagentb"));
}

// Points the client at the online endpoints whose locate service is the HTTP services, and fetches the
// server list they hand out.
void locateThroughServices(const HttpServices& services) {
    const QString path = env().folder() + QStringLiteral("/endpoints-online.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("online"),
                                          QJsonObject{{QStringLiteral("locate"), services.baseUrl()}}}})
                   .toJson());
    file.close();
    ASSERT_EQ(Endpoints::load(path), QString());
    LogicManager::sharedLogicManager().setConnection(1);
    std::atomic<bool> fetched = false; // answered on the pool
    TrackerManager::sharedTrackerManager().doRequestTracker(*LogicManager::sharedLogicManager().deviceFacts(),
                                                            [&](bool ok) { fetched = ok; });
    ASSERT_TRUE(waitUntil([&] { return fetched.load(); }));
}

// A sign-in whose locate reply leads nowhere safe ends with an error and sends no credentials: no listed
// server answers, or (the locate reply comes over plain HTTP) the only server offered lacks TLS.
TEST_F(SessionTest, ASignInWithNoUsableServerEndsWithAnErrorAndNoAuthLine) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 deadPort = probe.serverPort();
    probe.close();
    struct Case {
        const char* name;
        quint16 port;
        bool allowPlain;
        QString error;
    };
    const Case cases[] = {
        {"no listed server answers", deadPort, true, QStringLiteral("连接失败")},
        {"only plain TCP offered", server.port(), false, QStringLiteral("服务器未提供加密连接")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, c.allowPlain);
        services.setMessageServer(QStringLiteral("127.0.0.1"), c.port, false);
        ASSERT_NO_FATAL_FAILURE(locateThroughServices(services));

        Outcome outcome;
        logic().login(kPin, kPassword, false, 1, 1, true, QString(), outcome.callback());
        ASSERT_TRUE(waitUntil([&] { return outcome.calls == 1; }, 10000));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, -1);
        EXPECT_EQ(outcome.error->localizedDescription, c.error);
        EXPECT_FALSE(logic().isLogined());
        EXPECT_FALSE(logic().dataBaseIsReady());
        EXPECT_EQ(count(QStringLiteral("auth")), 0);
        EXPECT_TRUE(server.connections().isEmpty());
    }
}

// A sign-in still waiting for its login token when the agent signs out belongs to the ended session:
// once the token comes it connects nothing and sends no "auth", even while something still holds the
// session (a screen, a late reply).
TEST_F(SessionTest, ASignInWaitingForItsTokenWhenTheAgentSignsOutSignsNothingIn) {
    services.holdReplies(QStringLiteral("/loginToken/get.do"), QString(), 1);
    Outcome ended;
    logic().login(kPin, kPassword, false, 1, 1, true, QString(), ended.callback());
    ASSERT_TRUE(waitUntil([&] { return services.heldReplies().count() == 1; }));
    const std::shared_ptr<Session> held = CurrentSession::current();
    ASSERT_TRUE(held);
    logic().logout();
    services.heldReplies().releaseAll();

    // The next sign-in runs the whole chain, long after the ended one's token has come.
    signIn();
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(count(QStringLiteral("auth")), 1);
    EXPECT_EQ(server.connections().size(), 1);
    EXPECT_FALSE(held->isLogined());
    EXPECT_EQ(ended.calls, 0);
}

// A session's sign-in state is written by the session side alone, and only for the session it belongs to:
// a late failure of a sign-in whose session ended, and the screens being told the link syncs (the work
// centre opened, or the app come to the foreground, while the automatic sign-in runs), leave the running
// sign-in in flight.
TEST_F(SessionTest, NeitherALateFailureOfAnEndedSignInNorAnOfflineNoticeStopsTheRunningSignIn) {
    const struct {
        const char* name;
        std::function<void(Session& running)> happen;
    } rows[] = {
        {"a late failure of the ended session's sign-in",
         [&](Session&) {
             ASSERT_TRUE(ended);
             ended->adaptor().loginError(
                 LogicManager::createErrWithCode(100, QStringLiteral("refused late")));
         }},
        // Screens cannot announce (the announcer's signals are the session side's); what is left is the
        // facade telling the screens it syncs, as the app does when it comes to the foreground.
        {"the facade's syncing notice", [&](Session&) { logic().announceSyncing(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A sign-in that the server never answers, then the agent signs out: its session has ended.
        server.setHandler(QStringLiteral("auth"), [](MessageServerConnection&, const QJsonObject&) {});
        const int authsBefore = count(QStringLiteral("auth"));
        Outcome outcome;
        logic().login(kPin, kPassword, false, 1, 1, false, QString(), outcome.callback());
        ASSERT_TRUE(waitUntil([&] { return count(QStringLiteral("auth")) == authsBefore + 1; }));
        ended = CurrentSession::current();
        logic().logout();
        // The next session's sign-in runs.
        CurrentSession::begin(LogicManager::sharedLogicManager());
        const std::shared_ptr<Session> running = CurrentSession::current();
        ASSERT_TRUE(running);
        running->setLoginning(true);
        int signInScreens = 0;
        QObject::connect(running.get(), &Session::signInRequested, running.get(), [&] { ++signInScreens; });

        row.happen(*running);
        ASSERT_TRUE(drainQueues());
        advance(3000);
        EXPECT_TRUE(running->isLoginning());
        EXPECT_TRUE(logic().isLoginning());
        EXPECT_EQ(signInScreens, 0);
        EXPECT_EQ(outcome.calls, 0);
        logic().logout();
        ended.reset();
    }
}

// The shop record is made when the session first asks for it, so the replies
// of the first session fill it and requests carry the shop's id.
TEST_F(SessionTest, TheFirstSessionStoresTheShopRecordThatItsRepliesFill) {
    {
        const store::Store::OpenResult opened = UserStore::open(kPin);
        ASSERT_TRUE(opened.store) << opened.error.toStdString();
        ASSERT_TRUE(opened.store->write([](store::WriteContext& w) {
            for (const ShopDB& shop : w.fetch<ShopDB>()) {
                w.remove(shop);
            }
        }));
    }
    server.answer(QStringLiteral("get_waiter_info"), QStringLiteral("get_waiter_info"),
                  QJsonObject{{QStringLiteral("mallName"), QStringLiteral("小店")},
                              {QStringLiteral("mallId"), 1234567890123LL},
                              {QStringLiteral("level"), 2},
                              {QStringLiteral("mallType"), 5}});
    signIn();
    ASSERT_TRUE(waitUntil([&] { return logic().currentShopId() == QStringLiteral("1234567890123"); }));
    const std::optional<ShopDB> shop = CurrentSession::currentStore()->main().first<ShopDB>();
    ASSERT_TRUE(shop);
    EXPECT_EQ(shop->shopName, QStringLiteral("小店"));
    EXPECT_EQ(shop->level, 2);
    EXPECT_EQ(shop->type, 5);
    EXPECT_EQ(CurrentSession::currentStore()->main().count<ShopDB>(), 1);
}

TEST(SessionHelpersTest, DoNotDisturbSettingReadsWallClockMinutes) {
    env();
    auto reply = std::make_shared<MessageModel>();
    auto body = std::make_shared<GetSysSetting_Down>();
    body->name = QStringLiteral("msg_setting");
    body->val = QStringLiteral(R"({"dndTime":{"enable":true,"start":"22:30","end":""}})");
    reply->subMsgModel = body;
    const std::shared_ptr<Session> session = Session::create(LogicManager::sharedLogicManager());
    ProtocalAdaptor::dealDndSetting(*session, reply);
    const SystemSetting& setting = session->settings();
    EXPECT_TRUE(setting.msgDndTimeEnable());
    EXPECT_EQ(setting.msgDndStartTime(), 1350u);
    EXPECT_EQ(setting.msgDndEndTime(), 0u);
}

TEST(SessionHelpersTest, UserKeysEntitiesAndStatusImages) {
    EXPECT_EQ(LogicManager::getAppPin(QStringLiteral("AbC"), QString()), QStringLiteral("vu.ruvoziabc"));
    EXPECT_EQ(LogicManager::getAppPin(QStringLiteral("AbC"), QStringLiteral("shop.buyer")),
              QStringLiteral("shop.buyerabc"));
    EXPECT_EQ(LogicManager::decodedHtmlString(QStringLiteral("&lt;b&gt; &amp;nbsp;")),
              QStringLiteral("<b> &nbsp;"));
    const std::vector<std::pair<int, QString>> images = {{0, "status_offline"}, {1, "status_online"},
                                                         {5, "status_online"},  {3, "status_huangup"},
                                                         {6, "status_away"},    {7, ""},
                                                         {9, "status_online"},  {-1, "status_online"}};
    for (const auto& [presence, name] : images) {
        EXPECT_EQ(LogicManager::statusImageName(presence), name) << presence;
    }
}

TEST(SessionHelpersTest, ReachabilityRule) {
    using B = Reachability::Backend;
    EXPECT_TRUE(Reachability::counts(B::Online, false, false));
    EXPECT_TRUE(Reachability::counts(B::Site, false, false));
    EXPECT_TRUE(Reachability::counts(B::None, false, false));
    EXPECT_TRUE(Reachability::counts(B::Unknown, false, false));
    EXPECT_FALSE(Reachability::counts(B::Disconnected, false, false));
    EXPECT_FALSE(Reachability::counts(B::Local, false, false));
    EXPECT_TRUE(Reachability::counts(B::Disconnected, true, false));
    EXPECT_TRUE(Reachability::counts(B::Disconnected, false, true));

    Reachability loopback;
    loopback.setEndpointHosts({QStringLiteral("http://127.0.0.1:18080"), QStringLiteral("127.0.0.1:6180"),
                               QStringLiteral("localhost:80")});
    EXPECT_TRUE(loopback.endpointsOnLoopback());
    loopback.setEndpointHosts(
        {QStringLiteral("http://127.0.0.1:18080"), QStringLiteral("im.qw.example:6180")});
    EXPECT_FALSE(loopback.endpointsOnLoopback());
}

} // namespace
