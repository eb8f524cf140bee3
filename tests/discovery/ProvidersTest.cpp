/*
 * Checks which addresses the connection providers hand out and how the endpoints file, the
 * settings and the session shape them. Kind 1 creates the production provider and kind 2 the test
 * one. The loaded endpoints are shared by the whole process, so a file loaded in a test replaces
 * the loopback addresses from the fixture's set-up, and tear-down resets them. The later tests
 * follow an address into use: the jump link built for a web page and the locate request sent to
 * the local services.
 */
#include "DiscoveryFixture.h"

#include "NetManager/ConnectionOnlineManager.h"
#include "NetManager/ConnectionTestManager.h"
#include "protocol/QwShopProtocolUtils.h"
#include "request/HttpSessionRequests.h"

#include <QFile>
#include <QJsonArray>
#include <QUrlQuery>

namespace {

// Every role with an address of its own, so that a swapped role shows.
const char* kDistinct = R"({
  "online": {"locate": "https://locate.qw.example", "report": "https://report.qw.example",
             "goods": "https://goods.qw.example", "log": "https://log.qw.example",
             "account": "https://account.qw.example", "plugin": "https://plugin.qw.example",
             "app": "https://app.qw.example"},
  "test": {"locate": "http://t-locate.qw.test:8001", "loginToken": "http://t-token.qw.test:8002",
           "jump": "http://t-jump.qw.test:8090", "messageServer": "10.0.0.9:6180",
           "report": "http://t-report.qw.test:8003", "goods": "http://t-goods.qw.test:8004",
           "account": "http://t-account.qw.test:8005", "plugin": "http://t-plugin.qw.test:8006",
           "app": "http://t-app.qw.test:8007/"},
  "placeholderHost": "primary.qw.example",
  "httpDns": {"ip": "10.0.0.53", "host": "dns.qw.example"}
})";

using Providers = DiscoveryFixture;

} // namespace

// Walks the service kinds through both providers with a distinct address per role, then the
// addresses that have getters of their own, the message server and the bare base class.
TEST_F(Providers, ServiceKindTableOfBothEnvironments) {
    ASSERT_EQ(ConnectionManager::loadEndpointsFile(writeFile("distinct.json", kDistinct)), QString());
    const auto online = ConnectionManager::createConnManager(1);
    const auto test = ConnectionManager::createConnManager(2);
    ASSERT_TRUE(dynamic_cast<ConnectionOnlineManager*>(online.get()));
    ASSERT_TRUE(dynamic_cast<ConnectionTestManager*>(test.get()));

    struct Row {
        qint64 kind;
        std::optional<QString> online;
        std::optional<QString> test;
    };
    const std::vector<Row> rows = {
        {-1, std::nullopt, std::nullopt},
        {0, "https://report.qw.example", "http://t-report.qw.test:8003"},
        {1, "https://goods.qw.example", "http://t-goods.qw.test:8004"},
        {2, "https://log.qw.example", "https://log.qw.example"},
        {3, "https://account.qw.example", "http://t-account.qw.test:8005"},
        {4, "https://plugin.qw.example", "http://t-plugin.qw.test:8006"},
        {5, "https://app.qw.example", "http://t-app.qw.test:8007"},
        {6, "https://plugin.qw.example", "http://t-plugin.qw.test:8006"},
        {7, std::nullopt, std::nullopt},
        {1000, std::nullopt, std::nullopt},
    };
    // The provider copies its addresses into the facts once, and the loop then expects the lookup
    // in the facts to agree with the provider for every kind, unknown ones included.
    SessionFacts testFacts;
    test->fillEndpoints(testFacts);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(online->getHttpDomainUrl(row.kind), row.online);
        EXPECT_EQ(test->getHttpDomainUrl(row.kind), row.test);
        // The requests read the same table through the session facts.
        EXPECT_EQ(testFacts.httpServerIp(int(row.kind)), row.test);
    }

    // Production has no login-token or jump address of its own: the app service stands in for the
    // first and the account service for the second. The test environment names both separately.
    EXPECT_EQ(online->getLoginTokenSer(), "https://app.qw.example");
    EXPECT_EQ(online->getValideUrlHost(), "https://account.qw.example");
    EXPECT_EQ(online->getTrackerHost(), "https://locate.qw.example");
    EXPECT_EQ(online->getRealNameIdentifyUrl(), "https://plugin.qw.example/app/identify");
    EXPECT_EQ(test->getLoginTokenSer(), "http://t-token.qw.test:8002");
    EXPECT_EQ(test->getValideUrlHost(), "http://t-jump.qw.test:8090");
    EXPECT_EQ(test->getTrackerHost(), "http://t-locate.qw.test:8001");
    EXPECT_EQ(test->getRealNameIdentifyUrl(), "http://t-plugin.qw.test:8006/app/identify");
    // The test provider answers with the configured message server and does not need the server
    // list, which has not been set at this point.
    EXPECT_EQ(test->getTcpDomain(source.next), "10.0.0.9:6180");

    // Production connects to the server list's addresses, one per call.
    QStringList queue{QStringLiteral("10.1.1.1:443"), QStringLiteral("10.1.1.2:443")};
    // Each call takes one address off the queue, so a provider that asked twice for one connection
    // would skip a server. The empty queue answers nullopt, which the provider passes on as the
    // end of the list.
    source.next = [&]() -> std::optional<QString> {
        return queue.isEmpty() ? std::nullopt : std::optional<QString>(queue.takeFirst());
    };
    EXPECT_EQ(online->getTcpDomain(source.next), "10.1.1.1:443");
    EXPECT_EQ(online->getTcpDomain(source.next), "10.1.1.2:443");
    EXPECT_EQ(online->getTcpDomain(source.next), std::nullopt);

    // The base provides no environment but the test login-token service.
    ConnectionManager base;
    EXPECT_EQ(base.getLoginTokenSer(), "http://t-token.qw.test:8002");
    // The range reaches one past the valid kinds on either side.
    for (qint64 kind = -1; kind <= 7; ++kind) {
        EXPECT_EQ(base.getHttpDomainUrl(kind), std::nullopt);
    }
    EXPECT_EQ(base.getTrackerUrl(QStringLiteral("a"), QStringLiteral("1")), std::nullopt);
    EXPECT_EQ(base.getUrlValideUrl(QStringLiteral("https://x.qw.example"), sessionFacts()), std::nullopt);
    EXPECT_EQ(base.getTcpDomain(source.next), std::nullopt);

    // Just 1 and 2 name an environment. Other numbers give a null pointer, so a caller with an
    // unchecked number must test the result.
    for (qint64 kind : {0, 3, -1, 100}) {
        EXPECT_EQ(ConnectionManager::createConnManager(kind), nullptr) << kind;
    }
    EXPECT_EQ(Endpoints::current().placeholderHost, "primary.qw.example");
    EXPECT_EQ(Endpoints::current().httpDnsIp, "10.0.0.53");
}

// The fixture has already loaded its own file, so the built-in addresses show only after a reset.
TEST_F(Providers, DefaultsAreLoopbackAndAFileOverridesOnlyWhatItNames) {
    Endpoints::reset();
    // This is a copy, so it still holds the built-in values after the next file is loaded.
    const Endpoints defaults = Endpoints::current();
    for (const QString& url : {defaults.online.locate, defaults.online.report, defaults.online.app,
                               defaults.test.loginToken, defaults.test.jump, defaults.test.plugin}) {
        EXPECT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:"))) << url.toStdString();
    }
    EXPECT_TRUE(defaults.placeholderHost.endsWith(QStringLiteral(".test")));

    const char* partial = R"({"test": {"locate": "http://127.0.0.1:9999"}})";
    ASSERT_EQ(ConnectionManager::loadEndpointsFile(writeFile("partial.json", partial)), QString());
    const Endpoints now = Endpoints::current();
    EXPECT_EQ(now.test.locate, "http://127.0.0.1:9999");
    // The file is merged key by key, not section by section: the report address keeps its default
    // although the file has a test section.
    EXPECT_EQ(now.test.report, defaults.test.report);
    EXPECT_EQ(now.online.locate, defaults.online.locate);
}

// Loading is all or nothing. A refused file returns a text that names the offending key with its
// section, such as "online.reports", and leaves the addresses in force untouched.
TEST_F(Providers, MalformedEndpointsFileIsRefusedAndChangesNothing) {
    ASSERT_EQ(ConnectionManager::loadEndpointsFile(writeFile("distinct.json", kDistinct)), QString());
    const QString before = *ConnectionManager::createConnManager(1)->getHttpDomainUrl(0);

    struct Case {
        const char* name;
        QByteArray content;
        const char* mentions;
    };
    // The last case matters most for the order of work: its report address is valid and comes
    // before the bad jump value, so applying values while still checking would change the probe.
    // The others cover broken JSON, unknown keys, wrong types, and addresses with a wrong scheme,
    // a path, no host or no port.
    const std::vector<Case> cases = {
        {"not JSON", "{\"online\": {\"report\": ", "not JSON"},
        {"array", "[1, 2]", "JSON object"},
        {"unknown section key", R"({"online": {"reports": "https://r.qw.example"}})", "online.reports"},
        {"unknown top key", R"({"placeholder": "x.qw.test"})", "placeholder"},
        {"number", R"({"online": {"report": 8080}})", "online.report"},
        {"other scheme", R"({"online": {"report": "ftp://r.qw.example"}})", "online.report"},
        {"address with a path", R"({"test": {"app": "http://a.qw.test/api"}})", "test.app"},
        {"no host", R"({"test": {"app": "http://"}})", "test.app"},
        {"message server without port", R"({"test": {"messageServer": "10.0.0.9"}})", "test.messageServer"},
        {"section not an object", R"({"test": "http://t.qw.test"})", "test"},
        {"unknown host key", R"({"hosts": {"picture": "img.qw.test"}})", "hosts.picture"},
        {"picture host list with an address", R"({"hosts": {"pictures": "a.qw.test,http://b.qw.test"}})",
         "hosts.pictures"},
        {"picture host list with an empty entry", R"({"hosts": {"pictures": "a.qw.test,"}})",
         "hosts.pictures"},
        {"storage host with a path", R"({"hosts": {"storage": "s.qw.test/bucket"}})", "hosts.storage"},
        {"later error after good values",
         R"({"online": {"report": "https://ok.qw.example"}, "test": {"jump": 1}})", "test.jump"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file name serves each round. Opening it for writing truncates it, so nothing of
        // a longer earlier case is left behind.
        const QString error = ConnectionManager::loadEndpointsFile(writeFile("bad.json", c.content));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.mentions))) << error.toStdString();
        EXPECT_EQ(ConnectionManager::createConnManager(1)->getHttpDomainUrl(0), before);
    }
    // A file that is not there is refused as well, unlike a missing key, which merely keeps its
    // default.
    const QString missing = ConnectionManager::loadEndpointsFile(dir.filePath(QStringLiteral("none.json")));
    EXPECT_TRUE(missing.contains(QStringLiteral("cannot read"))) << missing.toStdString();
    EXPECT_EQ(ConnectionManager::createConnManager(1)->getHttpDomainUrl(0), before);
}

// The hosts section fills in fallback values for settings, beneath the values that are set
// explicitly. Removing an explicit value therefore uncovers the one from the file.
TEST_F(Providers, HostsTheFileNamesBecomeTheDefaultsOfTheirSettings) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A host set on purpose stays in force over the file's.
    defaults.setString(QStringLiteral("ObxImageUploadHost"), QStringLiteral("upload.mine.test"));
    const char* named =
        R"({"hosts": {"pictures": "127.0.0.1:9001,img.qw.test", "pictureUpload": "127.0.0.1:9003",
                                      "storage": "127.0.0.1:9004", "goodsPage": "item.shop.test"}})";
    // The upload host was set before the load, so this also shows that loading does not overwrite
    // an explicit value.
    ASSERT_EQ(ConnectionManager::loadEndpointsFile(writeFile("hosts.json", named)), QString());
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("ObxImageHosts")), "127.0.0.1:9001,img.qw.test");
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("ObxImageUploadHost")), "upload.mine.test");
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("ObxDefaultHost")), "127.0.0.1:9004");
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("GoodsPageHost")), "item.shop.test");
    // The removal also tidies up, because the settings are shared with the tests that run later in
    // the same process.
    defaults.removeObjectForKey(QStringLiteral("ObxImageUploadHost"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("ObxImageUploadHost")), "127.0.0.1:9003");
    // Nothing of it is written into the settings file.
    QFile file(defaults.filePath());
    // ObxDefaultHost is the key to look for because this test never sets it explicitly, so its
    // presence could only come from the endpoints file. The check also holds while no settings
    // file has been written.
    EXPECT_FALSE(file.open(QIODevice::ReadOnly) && file.readAll().contains("ObxDefaultHost"));
}

// The command line wins over the settings, and with neither the result is empty. Only the path is
// returned and nothing is opened, so the files named here need not exist.
TEST_F(Providers, EndpointsFileComesFromTheCommandLineOrTheSettings) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Settings outlive a single test, so the key is cleared before the first check and again at
    // the end.
    defaults.removeObjectForKey(QLatin1String(ConnectionManager::kEndpointsFileKey));
    EXPECT_EQ(ConnectionManager::configuredEndpointsFile({QStringLiteral("app")}), QString());
    defaults.setString(QLatin1String(ConnectionManager::kEndpointsFileKey),
                       QStringLiteral("/etc/qw/from-settings.json"));
    EXPECT_EQ(ConnectionManager::configuredEndpointsFile({QStringLiteral("app")}),
              "/etc/qw/from-settings.json");
    // The option and its path are two separate arguments. The settings still hold their own path
    // here, which is what makes this a test of precedence.
    EXPECT_EQ(ConnectionManager::configuredEndpointsFile(
                  {QStringLiteral("app"), QStringLiteral("--endpoints"), QStringLiteral("/tmp/e.json")}),
              "/tmp/e.json");
    defaults.removeObjectForKey(QLatin1String(ConnectionManager::kEndpointsFileKey));
}

TEST_F(Providers, JumpAddressEscapesPinAndTargetAsQueryValues) {
    // The space is there to show the escaping: it must become %20. The facts are built afresh in
    // the call below, so the changed pin needs no separate handing over.
    source.pin = QStringLiteral("demo agent");
    const QString target = QStringLiteral("https://shop.qw.example/page?a=1&b=2#top");
    const QString jump = *provider->getUrlValideUrl(target, sessionFacts());
    // The target's own separators are escaped along with the rest: "&" becomes %26 and "#" becomes
    // %23. Left bare, the first would end the url value at "a=1" and the second would turn "top"
    // into the fragment of the jump address.
    EXPECT_EQ(jump, services.baseUrl() +
                        "/auth/jump?appId=vu.ruvozi&ct=ios&pin=demo%20agent&aid=AID-7f3a9c21e5"
                        "&url=https%3A%2F%2Fshop.qw.example%2Fpage%3Fa%3D1%26b%3D2%23top");
    // A reader of the jump address finds the target whole and no argument of the target's own.
    const QUrlQuery query{QUrl(jump)};
    EXPECT_EQ(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), target);
    // If the target's "&" had stayed unescaped, b would appear here as an argument of the jump
    // address.
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("b")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("pin"), QUrl::FullyDecoded), "demo agent");
}

TEST_F(Providers, LocateRequestCarriesTheEncipheredPinThroughTheHandedFacts) {
    // The outer optional says whether the block has run, the inner one whether it was given a
    // reply. A failed request therefore ends the wait and is caught by the next assertion.
    std::optional<std::optional<QJsonValue>> reply;
    HttpRequestClientDomainList::requestClientDomainListWithPin(
        facts.context(), QStringLiteral("demo_agent"), QStringLiteral("3.2.0"),
        [&](const std::optional<QJsonValue>& value) { reply = value; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply.has_value(); }));
    ASSERT_TRUE(reply->has_value());
    EXPECT_TRUE((*reply)->toObject().value(QStringLiteral("tcp")).isArray());

    // The request is found at the local services because the fixture handed over the test
    // provider's addresses, whose locate entry is the loopback base address.
    const auto received = services.received(QStringLiteral("/locate"));
    ASSERT_EQ(received.size(), 1);
    const QUrlQuery& query = received.first().query;
    const QString uid = query.queryItemValue(QStringLiteral("aesEncryptUid"));
    // The expected value comes from the same function the app uses, so this checks that the pin
    // travels enciphered and survives the query string, not the cipher itself. The next two checks
    // add that it is not empty and has no lower-case letters.
    EXPECT_EQ(uid, QwShopProtocolUtils::createTrackerPin(QStringLiteral("demo_agent")));
    EXPECT_FALSE(uid.isEmpty());
    EXPECT_EQ(uid, uid.toUpper());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("clientVer")), "3.2.0");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("clientType")), "mvk_ios");
    EXPECT_EQ(ConnectionManager::getTrakcerPin(QString()), QString());
}
