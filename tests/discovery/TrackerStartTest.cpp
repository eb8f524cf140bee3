// What a kill at the wrong moment leaves in the settings, and the start that follows: each start with
// whatever the server-list record was left as signs in, or says why and signs in at its retry (each start a
// process of its own, StartingApp.cpp); the records written under several keys are on disk whole at every
// moment, which is what a kill at that moment would leave; and a sign-in with no address to go to fails as a
// failed connection does. Against the local platform in this process, on loopback.
#include "LoopbackPlatform.h"

#include "Facade/LogicManager.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/TrackerManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "NetManager/Endpoints.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "protocol/MessageModelDispatcher.h"
#include "protocol/QwShopProtocol.h"
#include "testmain/ChildProgram.h"
#include "testmain/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using testsupport::waitUntil;

namespace {

const QString kServerKey = QStringLiteral("kTrackerServerV1");
const QString kListKey = QStringLiteral("kTracekerSvrListV1");

// The cached list as the app stores it for a locate reply of one server.
QVariantList listOf(const QString& address) {
    return {QVariantMap{{QStringLiteral("kTrackerIP"), address},
                        {QStringLiteral("kTrackerTTL"), QStringLiteral("TCP")}}};
}

// This process's settings, store and secrets in a folder of their own, for the tests that sign in here.
testsupport::TestEnvironment& environment() {
    static auto* environment =
        new testsupport::TestEnvironment(Reachability::kViaWiFi, testsupport::TestEnvironment::Time::System);
    return *environment;
}

// Reads a settings file again and again on a thread of its own while the test writes it, and keeps what the
// check says of each version found on disk: what a kill at that moment would leave. A writer that waits for
// it after each write (caughtUp()) has each of its versions seen, however little the machine lets the
// watcher run.
class DiskWatcher {
public:
    using Check = std::function<QString(const QSettings&)>;

    DiskWatcher(QString path, QString scratch, Check check)
        : path_(std::move(path)), scratch_(std::move(scratch)), check_(std::move(check)),
          thread_([this] { run(); }) {}
    ~DiskWatcher() { stop(); }

    void stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    QSet<QString> verdicts() const {
        QMutexLocker lock(&mutex_);
        return verdicts_;
    }
    int versions() const { return versions_; }
    // Waits until a whole read of the file began after this call: the file as it is now has been seen.
    // Answers false when the watcher stopped or did not get to it in time.
    bool caughtUp() const {
        // The read under way may have begun before; the one after it has not.
        const int from = reads_;
        const QDeadlineTimer deadline(30000);
        while (reads_ < from + 2) {
            if (stop_ || deadline.hasExpired()) {
                return false;
            }
            QThread::yieldCurrentThread();
        }
        return true;
    }

private:
    void run() {
        QByteArray last;
        for (int read = 0; !stop_; ++read) {
            readOnce(read, last);
            ++reads_;
        }
    }

    void readOnce(int read, QByteArray& last) {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        const QByteArray bytes = file.readAll();
        if (bytes == last) {
            return;
        }
        last = bytes;
        ++versions_;
        // A copy of its own each time: settings objects of one path share what they read.
        const QString copy = QStringLiteral("%1/version-%2.ini").arg(scratch_).arg(read);
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            return;
        }
        out.close();
        const QString verdict = check_(QSettings(copy, QSettings::IniFormat));
        QFile::remove(copy);
        QMutexLocker lock(&mutex_);
        verdicts_.insert(verdict);
    }

    const QString path_;
    const QString scratch_;
    const Check check_;
    std::atomic<bool> stop_{false};
    std::atomic<int> versions_{0};
    std::atomic<int> reads_{0};
    mutable QMutex mutex_;
    QSet<QString> verdicts_;
    std::thread thread_;
};

class TrackerStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(platform.start(dir.path()).toStdString(), "");
        // The app's own kind of addresses finds the message server through the locate service.
        QJsonObject online;
        for (const char* key : {"locate", "report", "goods", "account", "plugin", "app", "log"}) {
            online.insert(QString::fromLatin1(key), platform.services.baseUrl());
        }
        QJsonObject test;
        for (const char* key :
             {"loginToken", "locate", "jump", "report", "goods", "account", "plugin", "app"}) {
            test.insert(QString::fromLatin1(key), platform.services.baseUrl());
        }
        test.insert(QStringLiteral("messageServer"), platform.server.address());
        endpoints = dir.filePath(QStringLiteral("endpoints-both.json"));
        QFile file(endpoints);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QJsonDocument(QJsonObject{{QStringLiteral("online"), online}, {QStringLiteral("test"), test}})
                .toJson());
    }

    // Points this process's facade at the platform, through the locate service.
    void useHere() {
        environment();
        ASSERT_EQ(Endpoints::load(endpoints).toStdString(), "");
        UserDefaults::standardUserDefaults().setBool(QwShopProtocol::kAllowPlainLinkSetting, true);
        LogicManager::sharedLogicManager().setConnection(1);
    }

    // Runs a start on the folder's settings to its end (it gives up by itself after 15 s) and answers what it
    // printed; the platform here answers meanwhile.
    QStringList runStart(const QString& folder) {
        testsupport::ChildProgram start(QStringLiteral(QW_STARTING_APP), {folder, endpoints});
        EXPECT_TRUE(start.started());
        QByteArray out;
        EXPECT_TRUE(waitUntil(
            [&] {
                out += start.read(0);
                return !start.running();
            },
            60000));
        return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    testsupport::LoopbackPlatform platform;
    QString endpoints;
};

// The states a kill could leave the cached server list in while an older build wrote it key by key (the
// primary removed, the list removed, the primary set, the list set) or emptied it key by key, and a whole
// record whose server has gone since. Each start signs in within 15 s. An incomplete record is no cache: the
// list is fetched before any connection. A record that leads nowhere ends the first attempt with "连接失败",
// and the retry signs in with the list fetched anew.
TEST_F(TrackerStart, EveryStateAKillLeavesOfTheServerListSignsIn) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString gone = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    const QString live = platform.server.address();

    enum class First { Connects, Fetches, Fails };
    struct Row {
        const char* name;
        std::optional<QVariant> primary; // none: the key is absent
        std::optional<QVariant> list;
        First first;
    };
    const Row rows[] = {
        {"no record", std::nullopt, std::nullopt, First::Fetches},
        {"whole record", live, listOf(live), First::Connects},
        {"list without its primary", std::nullopt, listOf(live), First::Fetches},
        {"primary without its list", live, std::nullopt, First::Fetches},
        {"emptied primary beside the list", QString(), listOf(live), First::Fetches},
        {"emptied record", QString(), QVariantList(), First::Fetches},
        {"whole record of a server that has gone", gone, listOf(gone), First::Fails},
    };
    int starts = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = dir.filePath(QStringLiteral("start%1").arg(++starts));
        const QString settingsFile = folder + QStringLiteral("/UserDefaults.ini");
        {
            UserDefaults settings(settingsFile);
            settings.setObjects(
                {{kServerKey, row.primary.value_or(QVariant())}, {kListKey, row.list.value_or(QVariant())}});
        }
        const QStringList lines = runStart(folder);
        const std::string all = lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.filter(QStringLiteral("signed in after")).size(), 1) << all;
        const auto firstLine = [&](const QString& start) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines[i].startsWith(start)) {
                    return i;
                }
            }
            return qsizetype(-1);
        };
        const qsizetype fetched = firstLine(QStringLiteral("log: 获取到tracker list"));
        const qsizetype connected = firstLine(QStringLiteral("log: connect ser:"));
        const qsizetype failed = lines.indexOf(QStringLiteral("failed -1 连接失败"));
        ASSERT_GE(connected, 0) << all;
        switch (row.first) {
        case First::Connects:
            EXPECT_TRUE(fetched < 0 || fetched > connected) << all;
            EXPECT_LT(failed, 0) << all;
            break;
        case First::Fetches:
            EXPECT_GE(fetched, 0) << all;
            EXPECT_LT(fetched, connected) << all;
            EXPECT_LT(failed, 0) << all;
            break;
        case First::Fails:
            EXPECT_TRUE(lines.at(connected).endsWith(gone)) << all;
            EXPECT_GT(failed, connected) << all;
            EXPECT_GT(fetched, connected) << all;
            break;
        }
        // The start leaves a whole record of the server that answers.
        const UserDefaults after(settingsFile);
        EXPECT_EQ(after.stringForKey(kServerKey), live);
        EXPECT_EQ(after.arrayForKey(kListKey), listOf(live));
    }
}

// Each record kept under several keys, or rewritten in place, is whole in every version of the settings file
// while it is written over and over: the cached server list (stored, and emptied), the remembered accounts
// (the newest one rewritten: never missing from the list) and the gesture lock with automatic sign-in
// (forgotten together: automatic sign-in left on without a lock would let the next start sign in with any
// new pattern).
TEST_F(TrackerStart, AKillAtAnyMomentOfAWriteFindsEveryRecordWhole) {
    ASSERT_NO_FATAL_FAILURE(useHere());
    const QString settingsFile = UserDefaults::standardUserDefaults().filePath();
    const QString agent = testsupport::kAgentPin;

    TrackerManager tracker;
    // After each write of a row, until the watcher has seen the file as it is.
    using Written = std::function<void()>;
    // Fetches the list the given number of times, one after the other, each naming another server than the
    // one before; after each, empties the cache if asked.
    const auto refresh = [&tracker, this](int times, bool clear, const Written& written) {
        auto done = std::make_shared<std::atomic<int>>(0);
        auto next = std::make_shared<std::function<void()>>();
        *next = [&tracker, this, times, clear, written, done,
                 weak = std::weak_ptr<std::function<void()>>(next)] {
            platform.services.setMessageServer(QStringLiteral("127.0.0.1"),
                                               quint16(platform.server.port() + *done % 2), false);
            tracker.doRequestTracker(*LogicManager::sharedLogicManager().sessionFacts(),
                                     [&tracker, times, clear, written, done, weak](bool) {
                                         written();
                                         if (clear) {
                                             tracker.clearTraker();
                                             written();
                                         }
                                         if (++*done < times) {
                                             dispatch::runOnMain([weak] {
                                                 if (const auto again = weak.lock()) {
                                                     (*again)();
                                                 }
                                             });
                                         }
                                     });
        };
        (*next)();
        // Each fetch waits for the watcher too: time for a machine that lets it run seldom.
        ASSERT_TRUE(waitUntil([&] { return *done == times; }, 120000));
    };
    const DiskWatcher::Check list = [](const QSettings& s) {
        if (!s.contains(kServerKey) && !s.contains(kListKey)) {
            return QStringLiteral("none");
        }
        const QString primary = s.value(kServerKey).toString();
        return s.value(kListKey).toList() == listOf(primary) && !primary.isEmpty()
                   ? QStringLiteral("whole")
                   : QStringLiteral("in part");
    };
    const auto accounts = [](const QSettings& s) {
        QStringList names;
        for (const QVariant& user : s.value(QStringLiteral("kLoginUsers")).toList()) {
            names.append(user.toMap().value(QStringLiteral("KUserName")).toString());
        }
        return names;
    };
    const Written unwatched = [] {};
    struct Row {
        const char* name;
        std::function<void()> before;
        std::function<void(const Written&)> write;
        DiskWatcher::Check check;
        QSet<QString> allowed;
    };
    const Row rows[] = {
        {"server list stored",
         [&] { refresh(1, false, unwatched); },
         [&](const Written& written) { refresh(32, false, written); },
         list,
         {"whole"}},
        {"server list stored and emptied",
         [&] { refresh(1, false, unwatched); },
         [&](const Written& written) { refresh(32, true, written); },
         list,
         {"whole", "none"}},
        {"newest account rewritten",
         [&] {
             UserDefaulManager::saveLastLoginUser(QStringLiteral("agent02"), QStringLiteral("p2"),
                                                  QStringLiteral("agent02"), 1, 1);
             UserDefaulManager::saveLastLoginUser(agent, testsupport::kAgentPassword, agent, 1, 1);
         },
         [](const Written& written) {
             for (int round = 0; round < 30; ++round) {
                 UserDefaulManager::UpdateLastLoginPresence(round % 2 == 0 ? 3 : 1);
                 written();
             }
         },
         [&](const QSettings& s) { return accounts(s).join(u','); },
         {agent + QStringLiteral(",agent02")}},
        {"gesture lock and automatic sign-in forgotten",
         [&] { UserDefaulManager::saveLastLoginUser(agent, testsupport::kAgentPassword, agent, 1, 1); },
         [](const Written& written) {
             for (int round = 0; round < 20; ++round) {
                 UserDefaulManager::UpdateLastLoginGes(UserDefaulManager::kGestureDeclined);
                 written();
                 UserDefaulManager::setAutoLogin(true);
                 written();
                 UserDefaulManager::forgetGestureAndAutoLogin();
                 written();
             }
         },
         [&](const QSettings& s) {
             if (accounts(s).isEmpty() || accounts(s).first() != agent) {
                 return QStringLiteral("newest account missing");
             }
             const QVariantMap newest = s.value(QStringLiteral("kLoginUsers")).toList().first().toMap();
             const bool locked = !newest.value(QStringLiteral("KUseGesPass")).toString().isEmpty();
             return s.value(QStringLiteral("KUserAutoLogin")).toBool() && !locked
                        ? QStringLiteral("automatic sign-in without a lock")
                        : QStringLiteral("safe");
         },
         {"safe"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(row.before());
        QTemporaryDir scratch;
        DiskWatcher watcher(settingsFile, scratch.path(), row.check);
        // Written on the thread that writes, which for the server list is the pool.
        std::atomic<bool> caughtUp = true;
        ASSERT_NO_FATAL_FAILURE(row.write([&] {
            if (!watcher.caughtUp()) {
                caughtUp = false;
            }
        }));
        watcher.stop();
        EXPECT_TRUE(caughtUp) << "the watcher did not get to every write";
        // Enough versions were seen for the check to mean something.
        EXPECT_GE(watcher.versions(), 5);
        for (const QString& verdict : watcher.verdicts()) {
            EXPECT_TRUE(row.allowed.contains(verdict)) << verdict.toStdString();
        }
    }
}

// A sign-in with no message server to go to, though its list needs no fetch, ends as a failed connection
// does: with "连接失败" for the agent, and a fresh list is asked for, which the retry will use.
TEST_F(TrackerStart, ASignInWithNoAddressToGoToFailsAsAFailedConnectionDoes) {
    ASSERT_NO_FATAL_FAILURE(useHere());
    UserDefaults::standardUserDefaults().setObjects(
        {{kServerKey, platform.server.address()}, {kListKey, listOf(platform.server.address())}});
    // The process's list is read here, from the whole record: no fetch comes first.
    TrackerManager& tracker = TrackerManager::sharedTrackerManager();
    ASSERT_FALSE(tracker.needRequestTracker());

    MessageModelDispatcher dispatcher;
    const std::shared_ptr<QwShopProtocol> protocol = QwShopProtocol::create(dispatcher);
    // The session's facts start from the app's own, as a session's do: they name the locate service.
    auto facts = std::make_shared<SessionFactsHolder>();
    facts->update([](SessionFacts& f) { f = *LogicManager::sharedLogicManager().sessionFacts(); });
    auto adaptor = std::make_shared<ProtocalAdaptor>(
        nullptr, facts, [] { return std::optional<QString>(); }, Clock::instance(), *protocol, dispatcher);
    int answers = 0;
    std::optional<LogicError> error;
    adaptor->realLogin(testsupport::kAgentPin, testsupport::kAgentPassword, QStringLiteral("1"),
                       QStringLiteral("device-1"), QString(), QString(),
                       [&](const QVariant&, const std::optional<LogicError>& e) {
                           ++answers;
                           error = e;
                       });
    ASSERT_TRUE(waitUntil([&] { return answers > 0; }, 10000));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, -1);
    EXPECT_EQ(error->localizedDescription.toStdString(), "连接失败");
    EXPECT_TRUE(waitUntil([&] { return !platform.services.received(QStringLiteral("/locate")).isEmpty(); }));
    EXPECT_TRUE(platform.server.connections().isEmpty());
    tracker.stopRequstTrackerTask();
    EXPECT_TRUE(testsupport::drainQueues());
}

} // namespace
