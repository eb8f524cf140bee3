/*
 * Exercises a TrackerManager against a scripted /locate service: how it fetches the server list,
 * hands addresses out, caches them and refreshes. A test sets the reply, triggers a fetch
 * directly, through the delegate or through the repeating task, waits for the asynchronous answer,
 * and then reads the manager's list, index and TLS choice. Fetched lists also go into UserDefaults
 * under two keys, so building a second manager in the same test stands for a restart. Tests that
 * install a ManualClock do so before building the manager and uninstall it as their last step,
 * because the clock is a local object.
 */
#include "DiscoveryFixture.h"

#include "LogicManager/LoginTrakerManager.h"
#include "LogicManager/TrackerManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/ManualClock.h"
#include "protocol/QwShopProtocolUtils.h"

#include <QUrlQuery>

#include <atomic>

namespace {

const QByteArray kTwoGroups = R"({"tcp": [
    {"port": 443, "protocol": "SSL", "ips": ["10.0.0.1", "10.0.0.2"]},
    {"port": "", "protocol": "TCP", "ips": ["10.0.0.3"]}]})";

// Both keys must match the manager's stored spelling letter for letter, odd as it is; otherwise a
// seeded cache would go unread.
const QString kServerKey = QStringLiteral("kTrackerServerV1");
const QString kListKey = QStringLiteral("kTracekerSvrListV1");

class Tracker : public DiscoveryFixture {
protected:
    // Runs one fetch to its end; answers whether it gave a usable list.
    bool fetch(TrackerManager& manager) {
        // -1 means no answer yet, so the wait can tell a pending fetch from one that answered
        // false (0).
        std::atomic<int> result{-1};
        manager.doRequestTracker(*facts.snapshot(), [&](bool ok) { result = ok ? 1 : 0; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result >= 0; }));
        return result == 1;
    }

    // Each call moves the manager's index on, so this changes what later calls return. An
    // exhausted list shows up as "none" instead of ending the loop.
    QStringList handOut(TrackerManager& manager, int count) {
        QStringList out;
        for (int i = 0; i < count; ++i) {
            out.append(manager.getServerAddr().value_or(QStringLiteral("none")));
        }
        return out;
    }

    // Counts every /locate request of the test so far; changing the reply does not start the count
    // again.
    qsizetype locateCount() { return services.received(QStringLiteral("/locate")).size(); }
};

struct RecordingDelegate : TrackerManagerDelegate {
    void trackerGetFinished(bool succeeded) override {
        // Stored before result, because the tests wait on result and read onMain straight after.
        onMain = dispatch::isMainThread();
        result = succeeded ? 1 : 0;
    }
    std::atomic<int> result{-1};
    std::atomic<bool> onMain{true};
};

} // namespace

TEST_F(Tracker, FetchedListIsHandedOutInOrderWithItsTlsChoice) {
    services.setReply(QStringLiteral("/locate"), kTwoGroups);
    source.username = QStringLiteral("Agent.One");
    handFacts();
    TrackerManager manager;
    EXPECT_TRUE(manager.needRequestTracker());
    ASSERT_TRUE(fetch(manager));

    const QUrlQuery query = services.received(QStringLiteral("/locate")).first().query;
    EXPECT_EQ(query.queryItemValue(QStringLiteral("aesEncryptUid")),
              QwShopProtocolUtils::createTrackerPin(QStringLiteral("Agent.One")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("clientVer")), "3.2.0");

    // The order is that of the reply, group by group, and each entry carries its own group's
    // protocol.
    const QList<TrackerManager::Server> expected = {{QStringLiteral("10.0.0.1:443"), QStringLiteral("SSL")},
                                                    {QStringLiteral("10.0.0.2:443"), QStringLiteral("SSL")},
                                                    {QStringLiteral("10.0.0.3"), QStringLiteral("TCP")}};
    EXPECT_EQ(manager.pollServerList(), expected);
    EXPECT_EQ(manager.serverAddress(), "10.0.0.1:443");
    // A fetch does not change whether later sign-ins fetch first.
    EXPECT_TRUE(manager.needRequestTracker());

    // The primary first, then every entry in order; the index stays at the end.
    EXPECT_EQ(handOut(manager, 6),
              QStringList({"10.0.0.1:443", "10.0.0.1:443", "10.0.0.2:443", "10.0.0.3", "none", "none"}));
    // The index starts at -1, where the primary is handed out. The first call moves it to 0, the
    // next three return entries 0, 1 and 2 and leave it at 3, the list's size, and the last two
    // calls find nothing and do not move it.
    EXPECT_EQ(manager.currentIndex(), 3);
    manager.resetServerIndex();
    EXPECT_EQ(manager.getServerAddr(), "10.0.0.1:443");
    EXPECT_TRUE(allLogs().contains(QStringLiteral("connect ser:10.0.0.1:443")));

    EXPECT_TRUE(manager.useSSL(QStringLiteral("10.0.0.1:443")));
    EXPECT_TRUE(manager.useSSL(QStringLiteral("10.0.0.2:443")));
    EXPECT_FALSE(manager.useSSL(QStringLiteral("10.0.0.3")));
    // An address that is not in the list gets no TLS.
    EXPECT_FALSE(manager.useSSL(QStringLiteral("10.0.0.9:443")));

    // The next start reads the list from the cache and needs no fetch.
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey(kServerKey), "10.0.0.1:443");
    EXPECT_EQ(defaults.arrayForKey(kListKey).size(), 3);
    // Built only after the fetch has stored its list, since this manager has to find the cache
    // when it starts.
    TrackerManager restarted;
    EXPECT_FALSE(restarted.needRequestTracker());
    EXPECT_EQ(restarted.pollServerList(), expected);
}

TEST_F(Tracker, PlaceholderEntryStandsForThePrimary) {
    services.setReply(QStringLiteral("/locate"), R"({"tcp": [
        {"port": 6180, "protocol": "SSL", "ips": ["10.0.0.1"]},
        {"protocol": "SSL", "ips": ["primary.qw.test"]}]})");
    TrackerManager manager;
    ASSERT_TRUE(fetch(manager));
    // The first answer is the primary, the second is entry 0, and the third is the placeholder
    // entry replaced by the primary's address and port. The fourth call is past the two entries.
    EXPECT_EQ(handOut(manager, 4), QStringList({"10.0.0.1:6180", "10.0.0.1:6180", "10.0.0.1:6180", "none"}));
}

TEST_F(Tracker, CachedListIsUsedWithoutFetching) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setString(kServerKey, QStringLiteral("10.0.0.7:443"));
    // Only the first and last items are usable: one of the others is not a map and the other has
    // no kTrackerIP. They are skipped without spoiling the rest. Despite its name, kTrackerTTL
    // holds the protocol.
    defaults.setObject(kListKey,
                       QVariantList{QVariantMap{{"kTrackerIP", "10.0.0.7:443"}, {"kTrackerTTL", "SSL"}},
                                    QStringLiteral("not an entry"), QVariantMap{{"kTrackerTTL", "SSL"}},
                                    QVariantMap{{"kTrackerIP", "10.0.0.8:6180"}, {"kTrackerTTL", "TCP"}}});
    TrackerManager manager;
    EXPECT_FALSE(manager.needRequestTracker());
    EXPECT_EQ(handOut(manager, 4), QStringList({"10.0.0.7:443", "10.0.0.7:443", "10.0.0.8:6180", "none"}));
    EXPECT_TRUE(manager.useSSL(QStringLiteral("10.0.0.7:443")));
    EXPECT_FALSE(manager.useSSL(QStringLiteral("10.0.0.8:6180")));
    // Lets queued work run first, so that a fetch started in the background would be counted.
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(locateCount(), 0);

    // A cache that holds no usable entry is no cache.
    defaults.setObject(kListKey, QVariantList{QStringLiteral("junk")});
    // The primary's key is still set here, so a primary alone does not count as a cache.
    EXPECT_TRUE(TrackerManager().needRequestTracker());
}

TEST_F(Tracker, EmptyOrBadLocateReplyKeepsTheListAndItsTls) {
    services.setReply(QStringLiteral("/locate"), kTwoGroups);
    TrackerManager manager;
    ASSERT_TRUE(fetch(manager));
    const QList<TrackerManager::Server> before = manager.pollServerList();
    // Moves the index from -1 to 0, so that a failed fetch that reset it would be noticed below.
    manager.getServerAddr();

    struct Case {
        const char* name;
        QByteArray body;
        int status;
    };
    // The bodies fail at different depths: the HTTP status, the JSON itself, the type of the root,
    // the tcp member, and finally the single addresses, where a number, an empty string and a null
    // all count as unusable.
    const std::vector<Case> cases = {
        {"array", "[{\"tcp\": []}]", 200},
        {"not JSON", "<html>busy</html>", 200},
        {"server error", "service error", 500},
        {"no tcp", "{}", 200},
        {"empty tcp", "{\"tcp\": []}", 200},
        {"tcp not an array", "{\"tcp\": \"10.0.0.5\"}", 200},
        {"no usable ips", R"({"tcp": [{"port": 443, "protocol": "TCP", "ips": [5, "", null]}]})", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.setReply(QStringLiteral("/locate"), c.body, c.status);
        EXPECT_FALSE(fetch(manager));
        EXPECT_EQ(manager.pollServerList(), before);
        EXPECT_EQ(manager.serverAddress(), "10.0.0.1:443");
        EXPECT_EQ(manager.currentIndex(), 0);
        // The primary keeps the TLS its list asked for.
        EXPECT_TRUE(manager.useSSL(manager.serverAddress()));
        // The stored copy has to survive as well, or the next start would lose a list that still
        // works.
        EXPECT_EQ(UserDefaults::standardUserDefaults().arrayForKey(kListKey).size(), 3);
    }
    EXPECT_TRUE(allLogs().contains(QStringLiteral("请求tracker list 失败")));

    // Nothing answers at all.
    services.setReply(QStringLiteral("/locate"), kTwoGroups);
    // The scripted reply is valid again, so the failure below can come only from the unreachable
    // address. An empty string from the loader means the file was accepted.
    ASSERT_EQ(ConnectionManager::loadEndpointsFile(
                  writeFile("closed.json", R"({"test": {"locate": "http://127.0.0.1:1"}})")),
              QString());
    handFacts();
    EXPECT_FALSE(fetch(manager));
    EXPECT_EQ(manager.pollServerList(), before);
}

TEST_F(Tracker, SignInFetchTellsTheDelegateOffTheMainThreadAndRecordsItsEnd) {
    services.setReply(QStringLiteral("/locate"), kTwoGroups);
    TrackerManager manager;
    auto delegate = std::make_shared<RecordingDelegate>();
    manager.setDelegate(delegate);
    LoginTrakerManager& timings = LoginTrakerManager::sharedLoginTrakerManager();
    // A valid begin date is what lets the fetch record its end; the end is cleared so that a
    // leftover date cannot pass the check.
    timings.setTrackerBeginDate(QDateTime::currentDateTime());
    timings.setTrackerEndDate(QDateTime());

    manager.requestTracker(*facts.snapshot());
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->result >= 0; }));
    EXPECT_EQ(delegate->result, 1);
    EXPECT_FALSE(delegate->onMain);
    EXPECT_TRUE(timings.trackerEndDate().isValid());

    // A failed fetch is reported too; without a recorded start no end is recorded.
    services.setReply(QStringLiteral("/locate"), "[]");
    // Back to "no answer yet", or the wait below would end at once on the first fetch's result.
    delegate->result = -1;
    timings.setTrackerBeginDate(QDateTime());
    timings.setTrackerEndDate(QDateTime());
    manager.requestTracker(*facts.snapshot());
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->result >= 0; }));
    EXPECT_EQ(delegate->result, 0);
    EXPECT_FALSE(timings.trackerEndDate().isValid());

    // A delegate that is gone is not called.
    delegate->result = -1;
    std::weak_ptr<RecordingDelegate> weak = delegate;
    delegate.reset();
    manager.requestTracker(*facts.snapshot());
    // The third request of this test, after one that succeeded and one that failed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return locateCount() == 3; }));
    // A live delegate is answered by a later fetch, after the gone one's answer was handled.
    auto next = std::make_shared<RecordingDelegate>();
    manager.setDelegate(next);
    manager.requestTracker(*facts.snapshot());
    ASSERT_TRUE(testsupport::waitUntil([&] { return next->result >= 0; }));
    // The manager holds its delegate weakly; an owning reference would have kept the first one
    // alive.
    EXPECT_TRUE(weak.expired());
}

// Both ends of the fetch's time come from the same clock: the report's time is
// how long the fetch took, never negative or shifted by the time zone.
TEST_F(Tracker, FetchTimeIsMeasuredOnTheClockOfItsStart) {
    services.setReply(QStringLiteral("/locate"), kTwoGroups);
    ManualClock clock;
    Clock::setInstance(&clock);
    TrackerManager manager;
    auto delegate = std::make_shared<RecordingDelegate>();
    manager.setDelegate(delegate);
    LoginTrakerManager& timings = LoginTrakerManager::sharedLoginTrakerManager();
    // The start is taken from the installed manual clock, so the difference checked below is
    // exactly the 1500 ms it is advanced by.
    timings.setTrackerBeginDate(Clock::instance().now());
    timings.setTrackerEndDate(QDateTime());
    manager.requestTracker(*facts.snapshot());
    clock.advance(1500);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->result >= 0; }));
    EXPECT_EQ(timings.trackerBeginDate().msecsTo(timings.trackerEndDate()), 1500);
    Clock::setInstance(nullptr);
}

TEST_F(Tracker, RefreshTaskFetchesAtOnceAndEvery1800Seconds) {
    ManualClock clock;
    Clock::setInstance(&clock);
    services.setReply(QStringLiteral("/locate"), kTwoGroups);
    TrackerManager manager;

    manager.startRequstTrackerTask(facts.snapshot());
    // Waits for the list, not the request count, because a request is counted before its reply has
    // been taken in.
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager.pollServerList().size() == 3; }));
    EXPECT_EQ(locateCount(), 1);
    // Two calls bring the index to 1, so the -1 expected after the refresh shows that a new list
    // starts again from its primary.
    manager.getServerAddr();
    manager.getServerAddr();

    services.setReply(QStringLiteral("/locate"),
                      R"({"tcp": [{"port": 6180, "protocol": "TCP", "ips": ["10.0.1.1"]}]})");
    // One second short of the period; the 1000 ms added below complete the 1800 s.
    clock.advance(1799 * 1000);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(locateCount(), 1);
    clock.advance(1000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager.pollServerList().size() == 1; }));
    EXPECT_EQ(locateCount(), 2);
    EXPECT_EQ(manager.currentIndex(), -1);
    EXPECT_EQ(manager.getServerAddr(), "10.0.1.1:6180");

    // A second start replaces the task: one fetch at once, then one per period.
    manager.startRequstTrackerTask(facts.snapshot());
    ASSERT_TRUE(testsupport::waitUntil([&] { return locateCount() == 3; }));
    ASSERT_TRUE(testsupport::drainQueues());
    clock.advance(1800 * 1000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return locateCount() == 4; }));
    // If the replaced task were still running, the same advance would bring a fifth request;
    // draining gives it the chance to appear.
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(locateCount(), 4);

    manager.stopRequstTrackerTask();
    // Two whole periods, so a task that was still alive would have come due.
    clock.advance(3600 * 1000);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(locateCount(), 4);
    Clock::setInstance(nullptr);
}

TEST_F(Tracker, ClearedCacheTakesEffectAtTheNextStart) {
    services.setReply(QStringLiteral("/locate"), kTwoGroups);
    TrackerManager manager;
    ASSERT_TRUE(fetch(manager));
    manager.clearTraker();
    // Clearing empties only the stored record; the running manager keeps its list and goes on
    // handing it out.
    EXPECT_EQ(manager.getServerAddr(), "10.0.0.1:443");
    EXPECT_EQ(manager.pollServerList().size(), 3);
    TrackerManager restarted;
    EXPECT_TRUE(restarted.needRequestTracker());
    // With neither a cache nor a fetch there is no primary, so the answer is empty rather than a
    // default address.
    EXPECT_EQ(restarted.getServerAddr(), std::nullopt);
}
