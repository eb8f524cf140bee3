// A sign-in's state is its session's: what one session asks for lands in its own store, ending it
// stops its work and nobody else's, and between sessions the facade's doors write nothing and send
// nothing. Real sign-ins against the message server and HTTP services on loopback, on a manual clock;
// the agents' stores are real SQLite files.
#include "CustomerSimulator.h"
#include "LoopbackPlatform.h"

#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/UserDefaulManager.h"
#include "platform/net/Reachability.h"
#include "platform/store/Store.h"
#include "testmain/TestSupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

// One test signs an agent in, lets a customer write so that the store holds a partner and a
// message, copies both rows out and signs out. It then calls a table of ChatLogic and LogicManager
// methods one by one, handing them those leftover copies. After each call it drains the queues,
// moves the manual clock and drains again, and then compares the server's line count and the store
// file's state with snapshots taken once the sign-out had settled.
const QString kAgent = u"between01"_s;
const QString kPassword = u"secret-between"_s;
const QString kCustomer = u"buyer-between"_s;
const QString kCustomerApp = u"im.customer"_s;

// What a store file looks like from outside: a write anywhere changes one of these.
struct FileState {
    qint64 size = -1;
    QDateTime modified;
    // -1 means there is no WAL file, which differs from an empty one of size 0, so creating or
    // removing the file also counts as a change.
    qint64 walSize = -1;
    QDateTime walModified;
    bool operator==(const FileState&) const = default;
};

// SQLite in WAL mode puts a commit in the "-wal" file first and may leave the main file untouched
// until a checkpoint, so both files are looked at. Each call makes new QFileInfo objects, so
// nothing cached from an earlier call is compared.
FileState stateOf(const QString& path) {
    const QFileInfo file(path);
    const QFileInfo wal(path + u"-wal"_s);
    return {file.size(), file.lastModified(), wal.exists() ? wal.size() : -1,
            wal.exists() ? wal.lastModified() : QDateTime()};
}

class TwoSessionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Created by the first SetUp and never deleted, so the tests of this fixture share one
        // environment and one manual clock; timers on that clock move only when a test advances
        // it.
        static auto* environment = new testsupport::TestEnvironment(
            Reachability::kViaWiFi, testsupport::TestEnvironment::Time::Manual);
        env = environment;
        ASSERT_EQ(platform.start(env->folder()), QString());
        platform.server.addAccount(kAgent, kPassword);
        ASSERT_EQ(testsupport::pointClientAt(platform.endpointsFile), QString());
    }

    void TearDown() override {
        // Runs even when a test stopped at a failed ASSERT while still signed in. The drain lets
        // the work queued by the sign-out finish before the platform, a member of the fixture, is
        // destroyed.
        LogicManager::sharedLogicManager().logout();
        UserDefaulManager::setAutoLogin(false);
        EXPECT_TRUE(drainQueues());
    }

    testsupport::TestEnvironment* env = nullptr;
    testsupport::LoopbackPlatform platform;
};

TEST_F(TwoSessionsTest, BetweenSessionsTheFacadesDoorsWriteNoStoreAndSendNoLine) {
    ASSERT_EQ(testsupport::signIn(kAgent, kPassword), QString());
    const std::shared_ptr<store::Store> store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    const QString path = store->filePath();
    CustomerSimulator customer{platform.server, kCustomer, kCustomerApp, kAgent};
    customer.write(701, u"text"_s, CustomerSimulator::exampleContent(u"text"_s));
    const QString key = LogicManager::getAppPin(kCustomer, kCustomerApp);
    // The customer's message reaches the store asynchronously, so the rows can be read only after
    // 701 has been stored; value() on an empty optional would throw.
    ASSERT_TRUE(waitUntil(
        [&] { return store->main().first<MessageDB>(store::key(&MessageDB::msgIdLL) == 701).has_value(); }));
    const UserDB partner = store->main().findFirst(&UserDB::pin, key).value();
    const MessageDB message = store->main().first<MessageDB>(store::key(&MessageDB::msgIdLL) == 701).value();

    LogicManager& logic = LogicManager::sharedLogicManager();
    logic.logout();
    ASSERT_TRUE(drainQueues());
    ASSERT_FALSE(CurrentSession::current());
    // Both snapshots come after the sign-out has drained, because signing out may itself write to
    // the store and send lines.
    const int linesBefore = platform.server.received().size();
    const FileState fileBefore = stateOf(path);

    ChatLogic* chat = ChatLogic::shared();
    const std::vector<std::pair<const char*, std::function<void()>>> doors = {
        {"sendMsgToUser", [&] { chat->sendMsgToUser(u"还在吗"_s, partner, 1); }},
        {"sendImageMessage", [&] { chat->sendImageMessage(QImage(8, 8, QImage::Format_RGB32), partner); }},
        {"reSendTextMsg", [&] { chat->reSendTextMsg(message); }},
        {"sendProductLink", [&] { chat->sendProductLink(message); }},
        {"sendVisitMessage", [&] { chat->sendVisitMessage(u"请评价"_s, partner); }},
        {"readMsg", [&] { chat->readMsg(701, kCustomer, kCustomerApp); }},
        {"readAllMsg", [&] { chat->readAllMsg(); }},
        {"clearUserMessage", [&] { (void)chat->clearUserMessage(partner); }},
        {"SetUserFlag", [&] { chat->SetUserFlag(partner, 1, {}); }},
        {"chat_session_log", [&] { chat->chat_session_log(); }},
        {"getPlugin", [&] { chat->getPlugin(false, {}); }},
        {"SendOrg", [&] { chat->SendOrg(); }},
        {"updateSendingMsg", [&] { chat->updateSendingMsg(); }},
        {"getFilter", [&] { chat->getFilter(); }},
        {"receiveReplyMsg", [&] { chat->receiveReplyMsg(); }},
        {"uploadReplyMsg", [&] { chat->uploadReplyMsg([](bool) {}); }},
        {"DownLoadMessagePic", [&] { chat->DownLoadMessagePic(message); }},
        {"sendWaiterStatusSwitch", [&] { logic.sendWaiterStatusSwitch(2); }},
        {"upMeInfo", [&] { logic.upMeInfo(); }},
        {"getUserInfo", [&] { logic.getUserInfo(kCustomer, kCustomerApp); }},
        {"getLastMsgList", [&] { logic.getLastMsgList(); }},
        {"sendSetPushApns", [&] { logic.sendSetPushApns(true); }},
        {"getCurrentLoginUser", [&] { EXPECT_FALSE(logic.getCurrentLoginUser().has_value()); }},
    };
    // The snapshots are not renewed between calls, so one method that writes or sends makes the
    // later ones fail as well; the first name reported is the one to look at.
    for (const auto& [name, call] : doors) {
        SCOPED_TRACE(name);
        call();
        ASSERT_TRUE(drainQueues());
        // The first drain lets the call's queued work run and start its timers, the 20 seconds
        // fire what is due by then, and the second drain finishes what those timers began.
        env->clock.advance(20000);
        ASSERT_TRUE(drainQueues());
        EXPECT_EQ(platform.server.received().size(), linesBefore);
        EXPECT_EQ(stateOf(path), fileBefore);
    }
    EXPECT_FALSE(CurrentSession::current());
}

} // namespace
