/*
 * Drives HttpDnsManager against a resolver on loopback and checks what it answers, what it sends
 * and what it leaves in its cache file. A test builds a manager on the fixture's cache path and
 * hands it a snapshot of the device facts before the first query. Real lookups end asynchronously,
 * so the tests wait for the block, while answers from the cache arrive within the call. Time comes
 * from a manual clock, which makes entries age only when a test advances it. The list of queries
 * the resolver received shows whether the network was used at all.
 */
#include "DiscoveryFixture.h"

#include "HttpDnsService.h"
#include "LogicManager/HttpDnsManager.h"
#include "platform/dispatch/ManualClock.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// Adds a resolver with two known hosts and a clock under the test's control to the shared fixture.
// The resolver is built on the base's HTTP services, which as a base member are constructed before
// it and destroyed after it.
class HttpDns : public DiscoveryFixture {
protected:
    void SetUp() override {
        DiscoveryFixture::SetUp();
        Clock::setInstance(&clock);
        // Nothing creates the Preference folder here. The manager is expected to make it on its
        // first save, and a test that plants a cache file must make it itself.
        cachePath = dir.filePath(QStringLiteral("Preference/httpdns.plist"));
        // The last argument is the time to live in seconds. With 100 the answer stays fresh up to
        // an age of 75 s, with 600 up to 450 s.
        dns.setHost(QStringLiteral("shop.qw.example"), QStringLiteral("10.2.0.1"), 100);
        dns.setHost(QStringLiteral("img.qw.example"), QStringLiteral("10.2.0.2"), 600);
    }
    void TearDown() override {
        // The base drains the queued exchanges first, so late work still sees the manual clock.
        // Only then is the clock taken out, before the member it points to is destroyed.
        DiscoveryFixture::TearDown();
        Clock::setInstance(nullptr);
    }

    // Runs one query to its end and answers what the block was given.
    QString resolve(HttpDnsManager& manager, const QString& host) {
        // An optional tells a block that has not run from one that was given an empty text. If the
        // wait fails, the expectation reports it and an empty text is returned.
        std::optional<QString> ip;
        manager.queryHost(host, [&](const QString& value) { ip = value; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return ip.has_value(); }));
        return ip.value_or(QString());
    }

    // A file that is missing or does not parse reads as an empty object, so a test can poll this
    // until the manager has written a complete file.
    QJsonObject cacheFile() {
        QFile file(cachePath);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    ManualClock clock;
    HttpDnsService dns{services};
    QString cachePath;
};

} // namespace

TEST_F(HttpDns, ResolvesThroughTheServiceAndAnswersFromTheCacheFile) {
    HttpDnsManager manager(cachePath);
    manager.setDeviceFacts(facts.snapshot());
    EXPECT_EQ(resolve(manager, QStringLiteral("shop.qw.example")), "10.2.0.1");

    ASSERT_EQ(dns.received().size(), 1);
    const HttpDnsService::Query query = dns.received().first();
    EXPECT_EQ(query.hosts, QStringList{QStringLiteral("shop.qw.example")});
    EXPECT_EQ(query.hostHeader, "httpdns.qw.test");
    // Both sides are built from the same facts. The literal checks that follow pin the format
    // itself, which this comparison alone would not.
    EXPECT_EQ(query.hdnsHeader, manager.getHeadParam().toUtf8());
    EXPECT_TRUE(query.hdnsHeader.startsWith("client=ios&clientVersion=3.2.0&osVersion="));
    EXPECT_TRUE(
        query.hdnsHeader.contains("&openudid=6F1C2B7E-0000-4000-8000-00000000A001&networkType=WIFI&build="));

    // A fresh answer is handed out at once, without a query.
    std::optional<QString> cached;
    // There is no wait here on purpose: the block must have run by the time the call returns.
    manager.queryHost(QStringLiteral("shop.qw.example"), [&](const QString& ip) { cached = ip; });
    EXPECT_EQ(cached, "10.2.0.1");
    EXPECT_EQ(dns.received().size(), 1);

    // The cache survives a restart.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The block may run before the entry is on disk, so the test waits until the file shows it
        // with its date.
        return cacheFile().value(QStringLiteral("shop.qw.example")).toObject().contains(u"date"_qs);
    }));
    // A second manager on the same path has made no query of its own, so the address it knows can
    // only come from the file.
    HttpDnsManager restarted(cachePath);
    restarted.setDeviceFacts(facts.snapshot());
    EXPECT_EQ(restarted.getIpByHost(QStringLiteral("shop.qw.example")), "10.2.0.1");
    EXPECT_EQ(restarted.filePath(), cachePath);
    // The hosts the agent reached are the owner's alone from the file's creation: start-up does not mend
    // the app's folders every time.
    constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // QFileInfo also reports the current user's rights in separate bits, which the mask removes.
    // What remains must be exactly 0600 for the file and 0700 for its folder.
    EXPECT_EQ(QFileInfo(cachePath).permissions() & kModeBits, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFileInfo(QFileInfo(cachePath).absolutePath()).permissions() & kModeBits,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// An entry is fresh while its age is at most three quarters of its time to live: with 100 s, an
// age of 75 s passes and 76 s does not. An entry without a time to live is stale even at age 0.
TEST_F(HttpDns, AnEntryIsFreshForThreeQuartersOfItsTimeToLive) {
    struct Case {
        const char* name;
        QJsonObject answer;
        qint64 ageSeconds;
        bool fresh;
    };
    const QJsonObject base{{QStringLiteral("host"), QStringLiteral("a.qw.example")},
                           {QStringLiteral("ip"), QStringLiteral("10.3.0.1")}};
    auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject o = base;
        o.insert(QString::fromLatin1(key), value);
        return o;
    };
    const std::vector<Case> cases = {
        {"75 of 100 s", with("ttl", 100), 75, true},
        {"80 of 100 s", with("ttl", 100), 80, false},
        {"ttl as text", with("ttl", QStringLiteral("100")), 75, true},
        {"ttl as text, stale", with("ttl", QStringLiteral("100")), 76, false},
        {"no ttl", base, 0, false},
        {"empty ip", QJsonObject{{"host", "a.qw.example"}, {"ip", ""}, {"ttl", 100}}, 0, false},
    };
    HttpDnsManager manager(cachePath);
    manager.setDeviceFacts(facts.snapshot());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saving the same host again replaces the entry and restarts its age at the present clock.
        // The second case is saved at 75 s and checked at 155 s, the third is saved at 155 s and
        // is fresh at 230 s.
        manager.saveDicInfo(c.answer);
        clock.advance(c.ageSeconds * 1000);
        EXPECT_EQ(manager.getIpByHost(QStringLiteral("a.qw.example")).has_value(), c.fresh);
    }
    // Anything but an answer object is ignored.
    manager.saveDicInfo(QJsonValue(QStringLiteral("a.qw.example")));
    manager.saveDicInfo(QJsonArray{base});
    EXPECT_EQ(manager.getIpByHost(QStringLiteral("a.qw.example")), std::nullopt);

    // A stale entry is asked again.
    EXPECT_EQ(resolve(manager, QStringLiteral("shop.qw.example")), "10.2.0.1");
    clock.advance(76 * 1000);
    EXPECT_EQ(resolve(manager, QStringLiteral("shop.qw.example")), "10.2.0.1");
    // One query for the first lookup and one after the entry passed 75 s. The entries saved by
    // hand above caused none.
    EXPECT_EQ(dns.received().size(), 2);
}

TEST_F(HttpDns, UnusableAnswerGivesTheHostBackAndStoresNothing) {
    struct Case {
        const char* name;
        std::optional<QByteArray> reply;
    };
    const std::vector<Case> cases = {
        {"another host", R"([{"host": "other.qw.example", "ip": "10.9.9.9", "ttl": 100}])"},
        {"empty ip", R"([{"host": "shop.qw.example", "ip": "", "ttl": 100}])"},
        {"empty list", "[]"},
        {"object", R"({"host": "shop.qw.example", "ip": "10.9.9.9"})"},
        {"not JSON", "<html>"},
        {"first element not an object", R"(["shop.qw.example"])"},
    };
    HttpDnsManager manager(cachePath);
    manager.setDeviceFacts(facts.snapshot());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw reply replaces the answers set in SetUp until it is cleared with nullopt after
        // the loop.
        dns.setRawReply(c.reply);
        EXPECT_EQ(resolve(manager, QStringLiteral("shop.qw.example")), "shop.qw.example");
        EXPECT_EQ(manager.getIpByHost(QStringLiteral("shop.qw.example")), std::nullopt);
        // An address for a host that was not asked for must not enter the cache either.
        EXPECT_EQ(manager.getIpByHost(QStringLiteral("other.qw.example")), std::nullopt);
    }
    dns.setRawReply(std::nullopt);

    // Nothing listens: still an address to connect to.
    ASSERT_EQ(
        ConnectionManager::loadEndpointsFile(writeFile("down.json", R"({"httpDns": {"ip": "127.0.0.1:1"}})")),
        QString());
    // The manager is the one built before the file was loaded, so it has to read the resolver's
    // address at query time. Had it kept the old one, the resolver would have answered 10.2.0.1.
    EXPECT_EQ(resolve(manager, QStringLiteral("shop.qw.example")), "shop.qw.example");
    EXPECT_FALSE(QFileInfo::exists(cachePath));
}

TEST_F(HttpDns, BatchAsksOnceForTheHostsWithoutAFreshEntry) {
    HttpDnsManager manager(cachePath);
    manager.setDeviceFacts(facts.snapshot());
    EXPECT_EQ(resolve(manager, QStringLiteral("shop.qw.example")), "10.2.0.1");
    dns.clearReceived();

    bool done = false;
    manager.batchRequstHosts({QStringLiteral("shop.qw.example"), QStringLiteral("img.qw.example"),
                              QStringLiteral("unknown.qw.example")},
                             [&] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    ASSERT_EQ(dns.received().size(), 1);
    // The host resolved above is left out, and the other two travel in one query in the order
    // given. The block runs although one of them gets no address.
    EXPECT_EQ(dns.received().first().hosts,
              QStringList({QStringLiteral("img.qw.example"), QStringLiteral("unknown.qw.example")}));
    EXPECT_EQ(manager.getIpByHost(QStringLiteral("img.qw.example")), "10.2.0.2");
    EXPECT_EQ(manager.getIpByHost(QStringLiteral("unknown.qw.example")), std::nullopt);

    // Every host fresh: no query.
    done = false;
    manager.batchRequstHosts({QStringLiteral("shop.qw.example"), QStringLiteral("img.qw.example")},
                             [&] { done = true; });
    // With nothing to ask, the block runs within the call. Draining the queues afterwards gives a
    // stray query the chance to show up in the count, which stays at the one from the first batch.
    EXPECT_TRUE(done);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(dns.received().size(), 1);
}

TEST_F(HttpDns, TestModeResolvesEveryHostToItself) {
    HttpDnsManager manager(cachePath);
    manager.setDeviceFacts(facts.snapshot());
    manager.setTestFlag();
    std::optional<QString> ip;
    manager.queryHost(QStringLiteral("shop.qw.example"), [&](const QString& value) { ip = value; });
    EXPECT_EQ(ip, "shop.qw.example");
    manager.batchRequstHosts({QStringLiteral("img.qw.example")});
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_TRUE(dns.received().isEmpty());
}

TEST_F(HttpDns, UnreadableCacheFileStartsEmptyAndCellularIsTold) {
    // The fixture's writeFile does not create folders, so the parent must exist first.
    QDir().mkpath(QFileInfo(cachePath).absolutePath());
    writeFile("Preference/httpdns.plist", "{\"shop.qw.example\": ");
    HttpDnsManager manager(cachePath);
    manager.setDeviceFacts(facts.snapshot());
    EXPECT_EQ(manager.getIpByHost(QStringLiteral("shop.qw.example")), std::nullopt);
    EXPECT_EQ(resolve(manager, QStringLiteral("shop.qw.example")), "10.2.0.1");
    // The broken text parses to an empty object, so finding the host here proves that the file was
    // replaced by valid JSON.
    ASSERT_TRUE(testsupport::waitUntil([&] { return cacheFile().contains(u"shop.qw.example"_qs); }));

    source.networkType = QStringLiteral("4G");
    // Facts are handed over as copies: a changed session reaches the manager only after the facts
    // are refilled and a new snapshot is set.
    handFacts();
    manager.setDeviceFacts(facts.snapshot());
    EXPECT_EQ(manager.netWork(), "GPRS");
    EXPECT_TRUE(manager.getHeadParam().contains(QStringLiteral("networkType=GPRS")));
}
