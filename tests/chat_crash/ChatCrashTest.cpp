// No acknowledged chat message is lost: the agent runs in a child process
// against the local message server in this one, which records every server
// number the agent acknowledged. The child is killed with SIGKILL in the middle
// of a burst of incoming messages; every acknowledged message must be in the
// store, once. A second child on the same store then gets the whole burst again
// (the server redelivers what it may not have seen acknowledged) and ends with
// every message stored exactly once.
#include "CustomerSimulator.h"
#include "LoopbackPlatform.h"

#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/LogicManager.h"
#include "platform/store/Store.h"
#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::drainQueues;
using testsupport::waitUntil;

namespace {

const QString kPin = testsupport::kAgentPin;
const QString kPassword = testsupport::kAgentPassword;
const QString kCustomer = QStringLiteral("buyer1");
const QString kCustomerApp = QStringLiteral("im.customer");
constexpr qint64 kBurst = 3000;
constexpr qint64 kKillAfter = 30;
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
            }
        });
    }

    QString log() const { return dir.filePath(QStringLiteral("agent.log")); }

    // Starts the agent and waits until it is signed in; returns its store's path.
    QString startAgent(QProcess& agent) {
        // The agent logs a line or more per message; a file keeps that off the pipes.
        agent.setStandardErrorFile(log(), QIODevice::Append);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        agent.setProcessEnvironment(environment);
        agent.start(QStringLiteral(QW_CHAT_CRASH_CLIENT),
                    {dir.path(), platform.endpointsFile, kPin, kPassword});
        QByteArray out;
        const bool ready = waitUntil(
            [&] {
                out += agent.readAllStandardOutput();
                return out.contains('\n') || agent.state() == QProcess::NotRunning;
            },
            15000);
        const auto signedIn = [&] {
            for (auto* connection : server.connections()) {
                if (connection->signedIn()) {
                    return true;
                }
            }
            return false;
        };
        if (!ready || !out.startsWith("store ") || !waitUntil(signedIn, 5000)) {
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

    // Rows per server number under the customer, read from the store file itself.
    QHash<qint64, qint64> rowsPerMid(const QString& path) const {
        auto opened = store::Store::open(path, UserStore::schema());
        EXPECT_TRUE(opened.store) << opened.error.toStdString();
        QHash<qint64, qint64> rows;
        if (!opened.store) {
            return rows;
        }
        const auto stored =
            opened.store->main().fetch<MessageDB>(store::key(&MessageDB::showOwner, &UserDB::pin) ==
                                                  LogicManager::getAppPin(kCustomer, kCustomerApp));
        for (const MessageDB& row : stored) {
            ++rows[row.msgIdLL.value_or(0)];
        }
        return rows;
    }

    QTemporaryDir dir;
    testsupport::LoopbackPlatform platform;
    MessageServer& server = platform.server;
    CustomerSimulator customer{server, kCustomer, kCustomerApp, kPin};
    QSet<qint64> acked;
};

TEST_F(ChatCrash, EveryAcknowledgedMessageSurvivesAKillInABurstAndIsStoredOnce) {
    QProcess first;
    const QString path = startAgent(first);
    ASSERT_FALSE(path.isEmpty());
    // Messages keep going out in groups until the kill, well ahead of the
    // acknowledgements, so that the kill finds messages on the line, being
    // stored and being acknowledged. The acknowledgements reach this side late,
    // so the kill comes after only a few of them.
    qint64 pushed = 0;
    while (acked.size() < kKillAfter && pushed < kBurst && first.state() == QProcess::Running) {
        const qsizetype ackedBefore = acked.size();
        for (int i = 0; i < 20; ++i) {
            write(kFirstMid + pushed++);
        }
        // Paced by the acknowledgements: the next burst follows one, or a short bound.
        waitUntil([&] { return acked.size() > ackedBefore || first.state() != QProcess::Running; }, 50);
    }
    ASSERT_TRUE(
        waitUntil([&] { return acked.size() >= kKillAfter || first.state() != QProcess::Running; }, 10000));
    first.kill(); // SIGKILL, mid-burst
    first.waitForFinished();
    // Acknowledgements the agent wrote before it died are still on their way in.
    ASSERT_TRUE(waitUntil([&] { return server.connections().isEmpty(); }, 5000));
    ASSERT_TRUE(drainQueues());
    const QSet<qint64> ackedBeforeKill = acked;
    ASSERT_GE(ackedBeforeKill.size(), kKillAfter);
    ASSERT_LT(ackedBeforeKill.size(), pushed) << "the kill came after the burst; it proves nothing";

    const auto afterKill = rowsPerMid(path);
    for (qint64 mid : ackedBeforeKill) {
        EXPECT_EQ(afterKill.value(mid), 1) << "acknowledged message " << mid;
    }
    for (auto it = afterKill.begin(); it != afterKill.end(); ++it) {
        EXPECT_EQ(it.value(), 1) << "message " << it.key() << " stored more than once";
    }

    // After the restart the whole burst comes again; each message ends up stored once.
    QProcess second;
    ASSERT_EQ(startAgent(second), path);
    acked.clear();
    for (qint64 mid = kFirstMid; mid < kFirstMid + pushed; ++mid) {
        write(mid);
    }
    ASSERT_TRUE(waitUntil([&] { return acked.size() == pushed; }, 15000)) << acked.size() << " of " << pushed;
    second.kill();
    second.waitForFinished();
    const auto afterRestart = rowsPerMid(path);
    EXPECT_EQ(afterRestart.size(), pushed);
    for (qint64 mid = kFirstMid; mid < kFirstMid + pushed; ++mid) {
        EXPECT_EQ(afterRestart.value(mid), 1) << "message " << mid;
    }
}

} // namespace
