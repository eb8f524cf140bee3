// The app starts with a remembered account while the agent's store does not open at once: it is tried again a
// moment later. What the server sends in between waits for the store: once the store opens it is stored once,
// acknowledged once and shown by the lists made before it opened. If the store stays closed, nothing is
// acknowledged, the agent is told once, and the server's copies come at the next sign-in.
#include "ShellFixture.h"

#include "CustomerSimulator.h"
#include "DBModel/MessageDB.h"
#include "DBModel/PluginDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/TrackerManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "Person.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/QWBaseController.h"
#include "app/AppDelegate.h"
#include "app/MainTabController.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "protocol/MessageModelDispatcher.h"
#include "testmain/TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>

using namespace shelltest;
using testsupport::drainQueues;
using testsupport::Person;
using testsupport::waitUntil;

namespace {

constexpr int kWaiting = 5;
const QString kAgent = QStringLiteral("demo_agent");
const QString kNotOpened = QStringLiteral("本地聊天记录无法打开");

// The agent's store file and its journals, set aside while a link to a file elsewhere stands in the store's
// place (the store refuses to open through a link), and put back.
class StoreInTheWay {
public:
    explicit StoreInTheWay(const QString& elsewhere)
        : store_(UserStore::rootDir() + QLatin1Char('/') + UserStore::storeRelativePath(kAgent)) {
        for (const QString& file : files()) {
            if (QFileInfo::exists(file)) {
                EXPECT_TRUE(QFile::rename(file, file + QStringLiteral(".aside")));
            }
        }
        QFile other(elsewhere);
        EXPECT_TRUE(other.open(QIODevice::WriteOnly));
        EXPECT_TRUE(QDir().mkpath(QFileInfo(store_).absolutePath()));
        EXPECT_TRUE(QFile::link(elsewhere, store_));
    }
    ~StoreInTheWay() { clear(); }
    void clear() {
        if (QFileInfo(store_).isSymLink()) {
            EXPECT_TRUE(QFile::remove(store_));
        }
        for (const QString& file : files()) {
            if (QFileInfo::exists(file + QStringLiteral(".aside"))) {
                EXPECT_TRUE(QFile::rename(file + QStringLiteral(".aside"), file));
            }
        }
    }

private:
    QStringList files() const {
        return {store_, store_ + QStringLiteral("-wal"), store_ + QStringLiteral("-shm")};
    }
    QString store_;
};

class StoreRetryStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        freshSettings();
        app();
        if (LogicManager::sharedLogicManager().isLogined()) {
            LogicManager::sharedLogicManager().logout();
        }
        // A store of this test's own, gone with it.
        ASSERT_TRUE(stores_.isValid());
        UserStore::setRootDir(stores_.path());
    }
    void TearDown() override {
        platform().messageServer.heldReplies().stopHolding();
        platform().messageServer.heldReplies().releaseAll();
        LogicManager::sharedLogicManager().logout();
        ASSERT_TRUE(drainQueues());
        TrackerManager::sharedTrackerManager().stopRequstTrackerTask();
        Clock::setInstance(nullptr);
        UserStore::setRootDir(QString());
    }

    // Runs the loop until the predicate holds, moving the clock on by a millisecond now and then for the
    // sign-in's own timers, by no more than `upTo` in all (short of the store's retry, say).
    bool waitMovingTheClock(const std::function<bool()>& predicate, qint64 upTo) {
        qint64 moved = 0;
        return waitUntil([&] {
            if (moved < upTo) {
                clock_.advance(1);
                ++moved;
            }
            return predicate();
        });
    }

    static constexpr qint64 kRetryMs = 500;
    QTemporaryDir stores_;
    // Installed for the whole test, so that nothing scheduled outlives it.
    ManualClock clock_;

    // The app starts as after a restart: the account remembered, the gesture lock declined.
    static void startTheApp() {
        rememberAccount(kAgent, platform().demoPassword(), 1);
        UserDefaulManager::setAutoLogin(true);
        UserDefaulManager::UpdateLastLoginGes(UserDefaulManager::kGestureDeclined);
        app().mainWindow()->setRootViewController(new QWBaseController());
        app().initialize();
    }

    // How many times the server was told of each of the customer's messages.
    static QMap<qint64, int> acknowledged(const QString& customer) {
        QMap<qint64, int> times;
        for (const QJsonObject& ack : platform().messageServer.received(QStringLiteral("msg_receive_ack"))) {
            for (const QJsonValue& item : ack.value(QStringLiteral("body")).toArray()) {
                const QJsonObject receipt = item.toObject();
                if (receipt.value(QStringLiteral("sender")).toString() == customer) {
                    ++times[receipt.value(QStringLiteral("mid")).toInteger()];
                }
            }
        }
        return times;
    }

    // The next start with a store that opens: whatever the server still kept of the customer's messages
    // comes, and is stored and acknowledged once. Signs out at its end.
    // The customer's kWaiting numbered lines, each marked with the tag, written to the agent.
    static void writeTheWaitingLines(CustomerSimulator& buyer, const QString& tag) {
        for (int i = 1; i <= kWaiting; ++i) {
            const auto [type, content] =
                buyer.body(QStringLiteral("text"), QStringLiteral("第%1条 %2").arg(i).arg(tag));
            buyer.write(i, type, content);
        }
    }

    static void startAgainWithTheStore(const QString& customer, const QString& tag, StoreInTheWay& inTheWay) {
        LogicManager::sharedLogicManager().logout();
        ASSERT_TRUE(drainQueues());
        inTheWay.clear();
        startTheApp();
        // A whole start, on a machine that may be busy: each of its steps is waited for in turn, with the
        // room any wait has.
        ASSERT_TRUE(waitUntil([] { return CurrentSession::currentStore() != nullptr; })) << "the store opens";
        ASSERT_TRUE(waitUntil([] {
            const std::shared_ptr<Session> session = CurrentSession::current();
            return session && session->isLogined();
        })) << "signed in";
        ASSERT_TRUE(waitUntil([&] { return acknowledged(customer).size() == kWaiting; }))
            << "what the server kept comes";
        ASSERT_TRUE(drainQueues());
        EXPECT_EQ(stored(tag), kWaiting);
        for (int i = 1; i <= kWaiting; ++i) {
            EXPECT_EQ(acknowledged(customer).value(i), 1) << "message " << i;
        }
        ASSERT_TRUE(waitUntil([] { return platform().messageServer.keptFor(kAgent) == 0; }));
        LogicManager::sharedLogicManager().logout();
        ASSERT_TRUE(drainQueues());
    }

    // The messages in the agent's store whose text carries the tag.
    static qsizetype stored(const QString& tag) {
        const std::shared_ptr<store::Store> store = CurrentSession::currentStore();
        if (!store) {
            return 0;
        }
        qsizetype count = 0;
        for (const MessageDB& row : store->main().fetch<MessageDB>()) {
            count += row.msgContent.value_or(QString()).contains(tag) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(StoreRetryStartTest, WhatArrivesBeforeTheStoreOpensIsKeptShownAndAcknowledgedOnceWhenItOpens) {
    const struct {
        const char* what;
        bool opensOnRetry;
    } cases[] = {{"the store opens on its retry", true}, {"the retry is refused too", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString customer =
            QStringLiteral("retry_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString tag = customer.right(6);
        CustomerSimulator buyer(platform().messageServer, customer, QStringLiteral("im.customer"), kAgent);
        // Written while the agent is away: the server keeps them and sends them right after his sign-in.
        QStringList texts;
        for (int i = 1; i <= kWaiting; ++i) {
            texts << QStringLiteral("第%1条 %2").arg(i).arg(tag);
            const auto [type, content] = buyer.body(QStringLiteral("text"), texts.last());
            buyer.write(i, type, content);
        }
        ASSERT_EQ(platform().messageServer.keptFor(kAgent), kWaiting);
        int signedInSteps = 0;
        QObject context;
        QObject::connect(&Session::announcer(), &SessionAnnouncer::loggedIn, &context,
                         [&signedInSteps] { ++signedInSteps; });

        StoreInTheWay inTheWay(testsupport::artifactDir() + QStringLiteral("/not-a-store-") + tag);
        Clock::setInstance(&clock_);
        startTheApp();
        ASSERT_TRUE(waitUntil([] { return qobject_cast<MainTabController*>(root()) != nullptr; }));
        std::shared_ptr<Session> session;
        ASSERT_TRUE(waitMovingTheClock(
            [&] {
                session = CurrentSession::current();
                return session && session->isLogined() && session->dispatcher().heldCount() >= kWaiting;
            },
            kRetryMs - 100))
            << "the server's messages wait for the store";
        EXPECT_FALSE(session->store());
        EXPECT_TRUE(acknowledged(customer).isEmpty());
        EXPECT_EQ(signedInSteps, 0) << "what follows the sign-in works in the store: it waits too";

        if (c.opensOnRetry) {
            inTheWay.clear();
        }
        clock_.advance(kRetryMs);
        Person person(app().mainWindow());
        if (c.opensOnRetry) {
            ASSERT_TRUE(waitUntil([&] { return acknowledged(customer).size() == kWaiting; }));
            ASSERT_TRUE(drainQueues());
            EXPECT_EQ(stored(tag), kWaiting);
            for (int i = 1; i <= kWaiting; ++i) {
                EXPECT_EQ(acknowledged(customer).value(i), 1) << "message " << i;
            }
            EXPECT_EQ(platform().messageServer.keptFor(kAgent), 0);
            // The conversation list was made before the store opened: it shows the customer's newest line.
            EXPECT_TRUE(waitUntil([&] { return person.seeContaining(texts.last()) != nullptr; }))
                << "the list shows the conversation";
            EXPECT_FALSE(person.see(kNotOpened));
            screenshot(QStringLiteral("store-opened-on-retry.png"));
        } else {
            ASSERT_TRUE(waitUntil([&] { return person.see(kNotOpened) != nullptr; })) << "the agent is told";
            ASSERT_TRUE(drainQueues());
            EXPECT_EQ(person.seeAll(kNotOpened).size(), 1) << "once";
            EXPECT_TRUE(acknowledged(customer).isEmpty()) << "nothing acknowledged: the server keeps it";
            EXPECT_EQ(platform().messageServer.keptFor(kAgent), kWaiting);
            EXPECT_FALSE(person.seeContaining(tag));
            ASSERT_TRUE(person.tap(QStringLiteral("确定")));
        }
        EXPECT_EQ(signedInSteps, 1) << "what follows the sign-in runs once";
        ASSERT_NO_FATAL_FAILURE(startAgainWithTheStore(customer, tag, inTheWay));
    }
}

// The tabs are made while the store is still being tried, before the sign-in has answered: each shows what
// the store holds once it opens, the conversations, the notice groups and the work centre's plugins, with no
// sign-in to make it look again.
TEST_F(StoreRetryStartTest, EveryTabMadeBeforeTheStoreOpensShowsWhatItHoldsOnceItOpens) {
    Clock::setInstance(&clock_);
    // An earlier day: a customer wrote, and the sign-in stored the notices and the plugins.
    const QString customer = QStringLiteral("retry_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    CustomerSimulator buyer(platform().messageServer, customer, QStringLiteral("im.customer"), kAgent);
    const auto [type, content] =
        buyer.body(QStringLiteral("text"), QStringLiteral("昨天的话 ") + customer.right(6));
    buyer.write(1, type, content);
    startTheApp();
    QString group;
    QString plugin;
    ASSERT_TRUE(waitMovingTheClock(
        [&] {
            const std::shared_ptr<store::Store> store = CurrentSession::currentStore();
            if (!store || acknowledged(customer).isEmpty()) {
                return false;
            }
            for (const SystemMessageGroupDB& row : store->main().fetch<SystemMessageGroupDB>()) {
                group = row.msgName.value_or(QString());
            }
            for (const PluginDB& row : store->main().fetch<PluginDB>(
                     store::key(&PluginDB::position_id) == PluginDB::kWorkCentrePosition &&
                     store::key(&PluginDB::category_id) != PluginDB::kDataCategory &&
                     store::key(&PluginDB::load) == true)) {
                plugin = row.name.value_or(QString());
            }
            return !group.isEmpty() && !plugin.isEmpty();
        },
        kRetryMs - 100));
    LogicManager::sharedLogicManager().logout();
    ASSERT_TRUE(drainQueues());

    // Today the sign-in's answer is late and the store opens only on its retry.
    StoreInTheWay inTheWay(testsupport::artifactDir() + QStringLiteral("/not-a-store-tabs"));
    HeldReplies& held = platform().messageServer.heldReplies();
    held.hold(QStringLiteral("auth"), 1);
    startTheApp();
    ASSERT_TRUE(waitMovingTheClock([] { return qobject_cast<MainTabController*>(root()) != nullptr; }, 100));
    auto* tabs = qobject_cast<MainTabController*>(root());
    ASSERT_TRUE(waitUntil([&] { return held.count() == 1; })) << "the sign-in reached the server";
    ASSERT_FALSE(CurrentSession::currentStore());
    inTheWay.clear();
    clock_.advance(kRetryMs);
    ASSERT_TRUE(drainQueues());
    ASSERT_TRUE(CurrentSession::currentStore());
    ASSERT_FALSE(LogicManager::sharedLogicManager().isLogined());

    Person person(app().mainWindow());
    const struct {
        int tab;
        QString shows;
    } cases[] = {{MainTabController::kConversationsTab, QStringLiteral("昨天的话 ") + customer.right(6)},
                 {MainTabController::kWorkCenterTab, plugin},
                 {MainTabController::kNoticesTab, group}};
    for (const auto& c : cases) {
        SCOPED_TRACE(tabs->viewControllers().value(c.tab)->tabTitle().toStdString());
        ASSERT_TRUE(Person::clickOn(tabs->tabButton(c.tab)));
        ASSERT_TRUE(drainQueues());
        EXPECT_TRUE(waitUntil([&] { return person.seeContaining(c.shows) != nullptr; }))
            << qPrintable(c.shows);
    }
    screenshot(QStringLiteral("store-opened-on-retry-notices.png"));
    held.releaseAll();
    ASSERT_TRUE(Person::clickOn(tabs->tabButton(MainTabController::kConversationsTab)));
}

// How many assertions of the running test have failed fatally so far.
int fatalFailures() {
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    int count = 0;
    for (int i = 0; i < result->total_part_count(); ++i) {
        count += result->GetTestPartResult(i).fatally_failed() ? 1 : 0;
    }
    return count;
}

// A start asks for the agent's store twice, at the launch with the remembered account and at the sign-in; the
// session opens it once however many ask, and what the server sends waits for that one opening. Whatever the
// order of the asks, the retry and the link: the agent is told once, and only when no store opens for the
// session; what came meanwhile is left to the server, which sends it again at the next start; the sign-in's
// own answers never wait for the store; and the messages the session drops without a store cost a line a
// second in the log, not a line each.
TEST_F(StoreRetryStartTest, OneOpeningPerSessionTellsTheAgentOnceAndOnlyWhenTheStoreStaysClosed) {
    MessageServer& server = platform().messageServer;
    HeldReplies& held = server.heldReplies();
    Person person(app().mainWindow());
    Clock::setInstance(&clock_);
    // The session's dialogs about its store, as the app is asked to show them.
    int told = 0;
    QObject context;
    QObject::connect(&Session::announcer(), &SessionAnnouncer::started, &context, [&](Session* session) {
        QObject::connect(session, &Session::dialogRequested, &context,
                         [&](const SessionDialog& dialog) { told += dialog.text == kNotOpened ? 1 : 0; });
    });
    // The log's lines about what was dropped for want of a store, and whether the server's word that follows
    // a flood was logged; shared with the sink, which another thread may still be calling as the test ends.
    struct DropLines {
        QMutex mutex;
        QStringList lines;
        QString marker;
        bool marked = false;
        QStringList taken() {
            QMutexLocker lock(&mutex);
            return lines;
        }
        bool markerLogged() {
            QMutexLocker lock(&mutex);
            return marked;
        }
        void clear(const QString& nextMarker) {
            QMutexLocker lock(&mutex);
            lines.clear();
            marker = nextMarker;
            marked = false;
        }
    };
    const auto dropLines = std::make_shared<DropLines>();
    Log::setSink([dropLines](const QString& line) {
        QMutexLocker lock(&dropLines->mutex);
        if (line.contains(QStringLiteral("no store open"))) {
            dropLines->lines << line;
        } else if (!dropLines->marker.isEmpty() && line.contains(dropLines->marker)) {
            dropLines->marked = true;
        }
    });
    struct NoSink {
        ~NoSink() { Log::setSink({}); }
    } noSink;
    // Runs the loop until the predicate holds, moving the clock on a millisecond now and then, never up to
    // the deadline.
    const auto waitShortOf = [&](const std::function<bool()>& predicate, qint64 deadline) {
        return waitUntil([&] {
            if (clock_.monotonicMs() + 1 < deadline) {
                clock_.advance(1);
            }
            return predicate();
        });
    };
    const auto advanceTo = [&](qint64 at) {
        if (at > clock_.monotonicMs()) {
            clock_.advance(at - clock_.monotonicMs());
        }
    };
    const auto signedIn = [] {
        const std::shared_ptr<Session> session = CurrentSession::current();
        return session && session->isLogined() && !session->isLoginning();
    };
    const auto holding = [](qsizetype count) {
        const std::shared_ptr<Session> session = CurrentSession::current();
        return session && session->isLogined() && session->dispatcher().heldCount() >= count;
    };
    // The agent taps the dialog away once he has seen it.
    const auto dismiss = [&] {
        ASSERT_TRUE(waitUntil([&] { return person.see(kNotOpened) != nullptr; })) << "the agent is told";
        ASSERT_TRUE(drainQueues());
        EXPECT_EQ(person.seeAll(kNotOpened).size(), 1);
        ASSERT_TRUE(person.tap(QStringLiteral("确定")));
        ASSERT_TRUE(drainQueues());
    };

    const struct {
        const char* what;
        // From the launch (at the clock's `launched`) until the store's last attempt is over.
        std::function<void(qint64 launched, StoreInTheWay& inTheWay)> run;
    } rows[] = {
        {"the sign-in asks while the launch's retry waits, and the store could open after that retry failed",
         [&](qint64 launched, StoreInTheWay& inTheWay) {
             ASSERT_TRUE(waitUntil([&] { return held.count() == 1; })) << "the sign-in reached the server";
             advanceTo(launched + 200);
             held.releaseAll();
             ASSERT_TRUE(waitShortOf([&] { return holding(kWaiting); }, launched + kRetryMs - 50))
                 << "the server's messages wait for the store";
             advanceTo(launched + kRetryMs);
             ASSERT_TRUE(drainQueues());
             inTheWay.clear();
             advanceTo(launched + kRetryMs + 400);
             ASSERT_TRUE(drainQueues());
             dismiss();
         }},
        {"the link drops while the store waits for its retry, and the app signs in again at once",
         [&](qint64 launched, StoreInTheWay&) {
             ASSERT_TRUE(waitShortOf([&] { return holding(kWaiting); }, launched + kRetryMs - 250))
                 << "the server's messages wait for the store";
             const qsizetype auths = server.received(QStringLiteral("auth")).size();
             for (MessageServerConnection* connection : server.connections()) {
                 connection->close();
             }
             ASSERT_TRUE(waitShortOf(
                 [&] { return server.received(QStringLiteral("auth")).size() > auths && signedIn(); },
                 launched + kRetryMs - 50))
                 << "the new link's sign-in is answered";
             ASSERT_TRUE(waitShortOf([&] { return holding(kWaiting); }, launched + kRetryMs - 10))
                 << "the new link's messages wait for the store";
             advanceTo(launched + kRetryMs);
             ASSERT_TRUE(drainQueues());
             dismiss();
         }},
        {"the sign-in is slower than the store's retry",
         [&](qint64 launched, StoreInTheWay&) {
             ASSERT_TRUE(waitUntil([&] { return held.count() == 1; })) << "the sign-in reached the server";
             advanceTo(launched + kRetryMs);
             dismiss();
             held.releaseAll();
             ASSERT_TRUE(waitShortOf([&] { return holding(kWaiting); }, clock_.monotonicMs() + kRetryMs - 50))
                 << "the server's messages wait for the sign-in's try of the store";
             clock_.advance(kRetryMs);
             ASSERT_TRUE(drainQueues());
             EXPECT_FALSE(person.see(kNotOpened)) << "told again";
         }},
    };
    for (size_t row = 0; row < std::size(rows); ++row) {
        SCOPED_TRACE(rows[row].what);
        const QString customer =
            QStringLiteral("once_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString tag = customer.right(6);
        CustomerSimulator buyer(server, customer, QStringLiteral("im.customer"), kAgent);
        // Written while the agent is away: the server keeps them and sends them right after his sign-in. (A
        // row that failed may have left some of its own.)
        const qsizetype keptBefore = server.keptFor(kAgent);
        writeTheWaitingLines(buyer, tag);
        ASSERT_EQ(server.keptFor(kAgent), keptBefore + kWaiting);
        told = 0;
        StoreInTheWay inTheWay(testsupport::artifactDir() + QStringLiteral("/not-a-store-") + tag);
        if (row != 1) {
            held.hold(QStringLiteral("auth"), 1);
        }
        const qint64 launched = clock_.monotonicMs();
        startTheApp();
        ASSERT_TRUE(waitUntil([] { return qobject_cast<MainTabController*>(root()) != nullptr; }));
        const int fatal = fatalFailures();
        rows[row].run(launched, inTheWay);
        if (fatalFailures() > fatal) {
            // The next row starts afresh.
            held.releaseAll();
            LogicManager::sharedLogicManager().logout();
            EXPECT_TRUE(drainQueues());
            continue;
        }

        const std::shared_ptr<Session> session = CurrentSession::current();
        ASSERT_TRUE(session);
        EXPECT_TRUE(signedIn()) << "the session goes on signed in";
        EXPECT_EQ(told, 1) << "the agent is told once";
        EXPECT_FALSE(session->store()) << "told the store cannot open, and it opened";
        EXPECT_TRUE(acknowledged(customer).isEmpty()) << "nothing acknowledged: the server keeps it";
        EXPECT_EQ(server.keptFor(kAgent), keptBefore + kWaiting);
        EXPECT_FALSE(person.seeContaining(tag));

        // A flood while the store stays closed: what the session drops is counted, a line a second.
        const QString flooder =
            QStringLiteral("flood_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        CustomerSimulator flood(server, flooder, QStringLiteral("im.customer"), kAgent);
        constexpr int kFlood = 60;
        // Behind the flood on the same link, a word from the server that is only logged: lines are handled in
        // the order they came, so once it is logged the whole flood has been dropped.
        const QString marker = QStringLiteral("after the flood ") + tag;
        dropLines->clear(marker);
        for (int i = 1; i <= kFlood; ++i) {
            const auto [type, content] = flood.body(QStringLiteral("text"), QStringLiteral("刷屏%1").arg(i));
            flood.write(i, type, content);
        }
        server.pushTo(
            kAgent, QJsonObject{{QStringLiteral("type"), QStringLiteral("server_msg")},
                                {QStringLiteral("ver"), QStringLiteral("4.1")},
                                {QStringLiteral("body"), QJsonObject{{QStringLiteral("code"), 7},
                                                                     {QStringLiteral("msgtext"), marker}}}});
        ASSERT_TRUE(waitUntil([&] { return dropLines->markerLogged(); })) << "the flood reached the session";
        ASSERT_TRUE(drainQueues());
        // Each line says how many messages it counts ("no store open, message dropped" counts one).
        const auto counted = [&] {
            static const QRegularExpression number(QStringLiteral("(\\d+) messages"));
            qint64 sum = 0;
            for (const QString& line : dropLines->taken()) {
                const QRegularExpressionMatch match = number.match(line);
                sum += match.hasMatch()                                   ? match.captured(1).toLongLong()
                       : line.contains(QStringLiteral("message dropped")) ? 1
                                                                          : 0;
            }
            return sum;
        };
        // The first drop is written at once, the rest within the second when it is over: the clock moves on
        // by that second, and no further.
        EXPECT_LE(dropLines->taken().size(), 1) << dropLines->taken().join(QLatin1Char('\n')).toStdString();
        clock_.advance(1000);
        EXPECT_EQ(counted(), kFlood);
        const QStringList written = dropLines->taken();
        EXPECT_LE(written.size(), 2) << written.join(QLatin1Char('\n')).toStdString();

        ASSERT_NO_FATAL_FAILURE(startAgainWithTheStore(customer, tag, inTheWay));
    }
}

// What ends or judges the session does not wait for the store. The server signing the agent in elsewhere ends
// the session while the store waits for its retry: its question shows at once and stays, the retry tries
// nothing more (a store that would open stays closed, and no notice that it cannot open comes), and nothing
// signs the agent in again by itself. A refused send is told at once too, and the session goes on, its store
// tried again.
TEST_F(StoreRetryStartTest, WhatEndsOrJudgesTheSessionIsActedOnWhileTheStoreWaitsForItsRetry) {
    MessageServer& server = platform().messageServer;
    Person person(app().mainWindow());
    Clock::setInstance(&clock_);
    // The store's tries as the log tells them, one line each; counted from the sink, which another thread may
    // still be calling as the test ends.
    const auto tries = std::make_shared<std::atomic<int>>(0);
    Log::setSink([tries](const QString& line) {
        if (line.contains(QStringLiteral("数据库地址"))) {
            ++*tries;
        }
    });
    struct NoSink {
        ~NoSink() { Log::setSink({}); }
    } noSink;
    const struct {
        const char* what;
        bool signedInElsewhere; // "server_msg" 5; else a "failure" that refuses a send
        bool opensOnRetry;
    } rows[] = {
        {"signed in elsewhere, and the retry fails", true, false},
        {"signed in elsewhere, and the retry opens the store", true, true},
        {"a send refused, and the retry fails", false, false},
        {"a send refused, and the retry opens the store", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString customer =
            QStringLiteral("judged_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString tag = customer.right(6);
        CustomerSimulator buyer(server, customer, QStringLiteral("im.customer"), kAgent);
        writeTheWaitingLines(buyer, tag);
        StoreInTheWay inTheWay(testsupport::artifactDir() + QStringLiteral("/not-a-store-") + tag);
        startTheApp();
        ASSERT_TRUE(waitUntil([] { return qobject_cast<MainTabController*>(root()) != nullptr; }));
        std::shared_ptr<Session> session;
        ASSERT_TRUE(waitMovingTheClock(
            [&] {
                session = CurrentSession::current();
                return session && session->isLogined() && session->dispatcher().heldCount() >= kWaiting;
            },
            kRetryMs - 100))
            << "the server's messages wait for the store";
        const qsizetype auths = server.received(QStringLiteral("auth")).size();
        *tries = 0;

        // While the store waits, the clock standing still.
        const QString words = (row.signedInElsewhere ? QStringLiteral("您的账号已在别处登录 ")
                                                     : QStringLiteral("消息发送失败 ")) +
                              tag;
        if (row.signedInElsewhere) {
            server.pushTo(kAgent, QJsonObject{{QStringLiteral("type"), QStringLiteral("server_msg")},
                                              {QStringLiteral("ver"), QStringLiteral("4.1")},
                                              {QStringLiteral("body"),
                                               QJsonObject{{QStringLiteral("code"), 5},
                                                           {QStringLiteral("msgtext"), words}}}});
            ASSERT_TRUE(waitUntil([&] { return person.see(words) != nullptr; }))
                << "the agent is asked at once";
            EXPECT_FALSE(session->isLogined()) << "the session ended";
        } else {
            server.pushTo(kAgent,
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("failure")},
                                      {QStringLiteral("id"), QStringLiteral("refused-") + tag},
                                      {QStringLiteral("ver"), QStringLiteral("4.1")},
                                      {QStringLiteral("body"),
                                       QJsonObject{{QStringLiteral("code"), 1},
                                                   {QStringLiteral("type"), QStringLiteral("chat_message")},
                                                   {QStringLiteral("msg"), words}}}});
            ASSERT_TRUE(waitUntil([&] { return shownHudTexts().contains(words); }))
                << "the agent is told at once";
        }
        EXPECT_FALSE(session->store()) << "the store still waits";

        if (row.opensOnRetry) {
            inTheWay.clear();
        }
        clock_.advance(kRetryMs);
        ASSERT_TRUE(drainQueues());
        if (row.signedInElsewhere) {
            EXPECT_EQ(*tries, 0) << "the store was tried for a session the server ended";
            EXPECT_FALSE(session->store()) << "the store opened for a session the server ended";
        } else {
            EXPECT_EQ(*tries, 1);
            EXPECT_EQ(session->store() != nullptr, row.opensOnRetry);
        }
        if (row.signedInElsewhere) {
            // Past the reconnection's delay and the network poll's: nothing signs in.
            clock_.advance(10000);
            ASSERT_TRUE(drainQueues());
            EXPECT_EQ(server.received(QStringLiteral("auth")).size(), auths) << "signed in again by itself";
            EXPECT_FALSE(session->isLogined());
            EXPECT_TRUE(UserDefaulManager::getAutoLoginUser().isEmpty()) << "would sign in at the next start";
            EXPECT_TRUE(person.see(words)) << "the question stays";
            EXPECT_FALSE(person.see(QStringLiteral("同步中..."))) << "nothing syncs";
            EXPECT_FALSE(person.see(kNotOpened)) << "a notice took the question's place";
            screenshot(row.opensOnRetry ? QStringLiteral("signed-in-elsewhere-store-openable.png")
                                        : QStringLiteral("signed-in-elsewhere-store-closed.png"));
            ASSERT_TRUE(person.tap(QStringLiteral("退出程序")));
            ASSERT_TRUE(waitUntil([] { return loginScreen() != nullptr; }));
            ASSERT_TRUE(drainQueues());
            EXPECT_FALSE(person.see(kNotOpened)) << "the ended session's notice";
            UserDefaulManager::setFoceOffLine(false);
        } else {
            EXPECT_TRUE(session->isLogined()) << "a refused send ends nothing";
            // The toast goes in its time.
            clock_.advance(CDQWProgressHUD::kToastMs);
            EXPECT_TRUE(waitUntil([] { return shownHudTexts().isEmpty(); }));
            if (!row.opensOnRetry) {
                ASSERT_TRUE(waitUntil([&] { return person.see(kNotOpened) != nullptr; }))
                    << "the agent is told";
                ASSERT_TRUE(person.tap(QStringLiteral("确定")));
            }
        }
        ASSERT_NO_FATAL_FAILURE(startAgainWithTheStore(customer, tag, inTheWay));
    }
}

// The notice that the store cannot open goes once a later sign-in of the session opens the store, as the
// agent sees it: told, the store openable again, signed in again, the notice gone and the chats stored.
TEST_F(StoreRetryStartTest, TheNoticeThatTheStoreCannotOpenGoesWhenALaterSignInOpensIt) {
    MessageServer& server = platform().messageServer;
    HeldReplies& held = server.heldReplies();
    Person person(app().mainWindow());
    Clock::setInstance(&clock_);
    const struct {
        const char* what;
        bool linkDrops; // signed in with the store closed, then the link drops; else the sign-in is late
    } rows[] = {
        {"the link drops and the app signs in again", true},
        {"the sign-in is answered after the store's retry failed", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString customer =
            QStringLiteral("notice_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString tag = customer.right(6);
        CustomerSimulator buyer(server, customer, QStringLiteral("im.customer"), kAgent);
        writeTheWaitingLines(buyer, tag);
        StoreInTheWay inTheWay(testsupport::artifactDir() + QStringLiteral("/not-a-store-") + tag);
        if (!row.linkDrops) {
            held.hold(QStringLiteral("auth"), 1);
        }
        startTheApp();
        ASSERT_TRUE(waitUntil([] { return qobject_cast<MainTabController*>(root()) != nullptr; }));
        if (row.linkDrops) {
            ASSERT_TRUE(waitMovingTheClock(
                [&] {
                    const std::shared_ptr<Session> session = CurrentSession::current();
                    return session && session->isLogined() && session->dispatcher().heldCount() >= kWaiting;
                },
                kRetryMs - 100))
                << "signed in, the server's messages waiting for the store";
        } else {
            ASSERT_TRUE(waitUntil([&] { return held.count() == 1; })) << "the sign-in reached the server";
        }
        clock_.advance(kRetryMs);
        ASSERT_TRUE(waitUntil([&] { return person.see(kNotOpened) != nullptr; })) << "the agent is told";
        ASSERT_TRUE(drainQueues());
        ASSERT_FALSE(CurrentSession::currentStore());

        inTheWay.clear();
        if (row.linkDrops) {
            for (MessageServerConnection* connection : server.connections()) {
                connection->close();
            }
        } else {
            held.releaseAll();
        }
        ASSERT_TRUE(waitMovingTheClock(
            [&] { return CurrentSession::currentStore() && acknowledged(customer).size() == kWaiting; },
            kRetryMs - 100))
            << "the later sign-in opens the store";
        ASSERT_TRUE(drainQueues());
        EXPECT_FALSE(person.see(kNotOpened)) << "the notice stays over a store that opened";
        EXPECT_EQ(stored(tag), kWaiting);
        screenshot(QStringLiteral("store-opened-at-a-later-sign-in.png"));
        LogicManager::sharedLogicManager().logout();
        ASSERT_TRUE(drainQueues());
    }
}

} // namespace
