// No acknowledged chat message is lost: the agent runs in a child process
// against the local message server in this one, which records every server
// number the agent acknowledged. The child is killed with SIGKILL in the middle
// of a burst of incoming messages, at several points of it: after the first
// acknowledgement, a few dozen and a few hundred. After each kill every
// acknowledged message must be in the store, once; the conversation's unread
// count must equal the messages stored (a broken duplicate test counts a
// redelivered message again without storing a second row); and the file must
// pass SQLite's integrity check. Each next child on the same store gets again
// what was sent so far (the server redelivers what it may not have seen
// acknowledged), and the last one ends with every message stored exactly once.
#include "CustomerSimulator.h"
#include "LoopbackPlatform.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "Facade/LogicManager.h"
#include "platform/store/Store.h"
#include "testmain/ChildProgram.h"
#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <memory>

using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kPin = testsupport::kAgentPin;
const QString kPassword = testsupport::kAgentPassword;
const QString kCustomer = QStringLiteral("buyer1");
const QString kCustomerApp = QStringLiteral("im.customer");
constexpr qint64 kBurst = 3000;
// How far the messages sent may run ahead of those acknowledged: far enough that a kill finds
// many on their way, near enough that a slow machine stores the whole burst again in time.
constexpr qint64 kAhead = 400;
constexpr qint64 kFirstMid = 1001;

class ChatCrash : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(platform.start(dir.path()), QString());
        QObject::connect(&server, &MessageServer::messageReceived, &server, [this](const QJsonObject& m) {
            if (m.value(QStringLiteral("type")).toString() != QLatin1String("msg_receive_ack")) {
                return;
            }
            for (const auto& item : m.value(QStringLiteral("body")).toArray()) {
                acked.insert(item.toObject().value(QStringLiteral("mid")).toInteger());
                everAcked.insert(item.toObject().value(QStringLiteral("mid")).toInteger());
            }
        });
    }

    QString log() const { return dir.filePath(QStringLiteral("agent.log")); }

    // Starts the agent and waits until it is signed in; returns its store's path.
    QString startAgent(std::unique_ptr<testsupport::ChildProgram>& agent) {
        // The agent logs a line or more per message; a file keeps that off the pipes.
        agent = std::make_unique<testsupport::ChildProgram>(
            QStringLiteral(QW_CHAT_CRASH_CLIENT),
            QStringList{dir.path(), platform.endpointsFile, kPin, kPassword}, log(),
            QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        QByteArray out;
        const bool ready = waitUntil(
            [&] {
                out += agent->read(0);
                return out.contains('\n') || agent->ended();
            },
            30000);
        const auto signedIn = [&] {
            for (auto* connection : server.connections()) {
                if (connection->signedIn()) {
                    return true;
                }
            }
            return false;
        };
        if (!ready || !out.startsWith("store ") || !waitUntil(signedIn, 15000)) {
            QFile lines(log());
            lines.open(QIODevice::ReadOnly);
            ADD_FAILURE() << "the agent did not sign in: " << lines.readAll().right(2000).toStdString();
            return QString();
        }
        return QString::fromLocal8Bit(out.mid(6, out.indexOf('\n') - 6));
    }

    void write(qint64 mid) {
        customer.write(mid, QStringLiteral("text"), {{"content", QStringLiteral("消息 %1").arg(mid)}});
    }

    // What the store file itself holds for the customer, read after the agent died.
    struct Stored {
        QHash<qint64, qint64> rowsPerMid;
        qint64 unread = -1;
        QString integrity;
    };

    Stored read(const QString& path) const {
        Stored stored;
        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            db.setBusyTimeout(10000);
            stored.integrity = QString::fromStdString(db.execAndGet("PRAGMA integrity_check").getString());
        }
        auto opened = store::Store::open(path, UserStore::schema());
        EXPECT_TRUE(opened.store) << opened.error.toStdString();
        if (!opened.store) {
            return stored;
        }
        const store::Context& main = opened.store->main();
        const QString partner = LogicManager::getAppPin(kCustomer, kCustomerApp);
        for (const MessageDB& row :
             main.fetch<MessageDB>(store::key(&MessageDB::showOwner, &UserDB::pin) == partner)) {
            ++stored.rowsPerMid[row.msgIdLL.value_or(0)];
        }
        const auto user = main.findFirst(&UserDB::pin, partner);
        const auto session = user ? user->lastMessageRecord(main) : std::nullopt;
        stored.unread = session ? session->unReadCount.value_or(0) : 0;
        return stored;
    }

    // Every message acknowledged so far is stored once, nothing twice, and counted unread once.
    void expectConsistent(const Stored& stored) const {
        EXPECT_EQ(stored.integrity, QStringLiteral("ok"));
        for (qint64 mid : everAcked) {
            EXPECT_EQ(stored.rowsPerMid.value(mid), 1) << "acknowledged message " << mid;
        }
        for (auto it = stored.rowsPerMid.begin(); it != stored.rowsPerMid.end(); ++it) {
            EXPECT_EQ(it.value(), 1) << "message " << it.key() << " stored more than once";
        }
        EXPECT_EQ(stored.unread, stored.rowsPerMid.size()) << "unread count against the messages stored";
    }

    QTemporaryDir dir;
    testsupport::LoopbackPlatform platform;
    MessageServer& server = platform.server;
    CustomerSimulator customer{server, kCustomer, kCustomerApp, kPin};
    QSet<qint64> acked;     // by the agent running now
    QSet<qint64> everAcked; // by any of them
};

TEST_F(ChatCrash, EveryAcknowledgedMessageSurvivesKillsAtSeveralPointsOfABurstAndIsStoredOnce) {
    QString path;
    qint64 pushed = 0;
    for (const qint64 killAfter : {qint64(1), qint64(30), qint64(300)}) {
        SCOPED_TRACE(killAfter);
        std::unique_ptr<testsupport::ChildProgram> agent;
        const QString started = startAgent(agent);
        ASSERT_FALSE(started.isEmpty());
        if (path.isEmpty()) {
            path = started;
        }
        ASSERT_EQ(started, path);
        acked.clear();
        // What was sent before comes again, then new messages keep going out in groups until the
        // kill, well ahead of the acknowledgements, so that the kill finds messages on the line,
        // being stored and being acknowledged. The acknowledgements reach this side late, so the
        // kill comes after only a few of them.
        for (qint64 mid = kFirstMid; mid < kFirstMid + pushed; ++mid) {
            write(mid);
        }
        QElapsedTimer pushing;
        pushing.start();
        while (acked.size() < killAfter && !agent->ended() && pushing.elapsed() < 30000) {
            const qsizetype ackedBefore = acked.size();
            if (pushed < kBurst && pushed - everAcked.size() < kAhead) {
                for (int i = 0; i < 20; ++i) {
                    write(kFirstMid + pushed++);
                }
            }
            // Paced by the acknowledgements: the next group follows one, or a short bound.
            waitUntil([&] { return acked.size() > ackedBefore || agent->ended(); }, 50);
        }
        ASSERT_TRUE(waitUntil([&] { return acked.size() >= killAfter || agent->ended(); }, 10000));
        // A few more on the line as the kill lands: on a loaded machine the agent may have caught
        // up with everything pushed while this side was waiting for its turn.
        for (int i = 0; i < 20; ++i) {
            write(kFirstMid + pushed++);
        }
        agent->kill(); // SIGKILL, mid-burst
        // Acknowledgements the agent wrote before it died are still on their way in.
        ASSERT_TRUE(waitUntil([&] { return server.connections().isEmpty(); }, 5000));
        ASSERT_TRUE(drainQueues());
        ASSERT_GE(acked.size(), killAfter);
        ASSERT_LT(everAcked.size(), pushed) << "the kill came after the burst; it proves nothing";
        expectConsistent(read(path));
    }

    // The last agent gets the whole burst again; each message ends up stored once.
    std::unique_ptr<testsupport::ChildProgram> last;
    ASSERT_EQ(startAgent(last), path);
    acked.clear();
    for (qint64 mid = kFirstMid; mid < kFirstMid + pushed; ++mid) {
        write(mid);
    }
    ASSERT_TRUE(waitUntil([&] { return acked.size() == pushed; }, 60000)) << acked.size() << " of " << pushed;
    last->kill();
    const Stored stored = read(path);
    expectConsistent(stored);
    EXPECT_EQ(stored.rowsPerMid.size(), pushed);
    EXPECT_EQ(stored.unread, pushed);
}

} // namespace
