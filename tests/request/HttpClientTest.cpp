#include "platform/net/HttpClient.h"
#include "HttpServices.h"
#include "TestCertificates.h"
#include "WebPages.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/net/ContentDecoder.h"
#include "platform/net/PeerAddress.h"
#include "protocol/SessionFacts.h"
#include "request/HttpPluginRequests.h"

#include "testmain/CountingListener.h"
#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(services.listen()); }

    std::optional<HttpResponse> run(HttpRequest request) {
        std::optional<HttpResponse> result;
        HttpClient::shared().start(std::move(request), [&](const HttpResponse& r) { result = r; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
        return result;
    }

    HttpRequest pluginStat(const QString& base) {
        HttpRequest request;
        request.baseUrl = base;
        request.path = QStringLiteral("/plugin/stat");
        request.query = {{QStringLiteral("types"), QStringLiteral("consult_today")}};
        return request;
    }

    HttpServices services;
};

TEST_F(HttpClientTest, QueryPairsAreSentInOrderAndPercentEncoded) {
    HttpRequest request;
    request.baseUrl = services.baseUrl();
    request.path = QStringLiteral("/mobile/log/api");
    request.query = {{QStringLiteral("b"), QStringLiteral("x&y=z")},
                     {QStringLiteral("a"), QStringLiteral("中 文")}};
    EXPECT_EQ(request.url().toString(QUrl::FullyEncoded),
              services.baseUrl() + QStringLiteral("/mobile/log/api?b=x%26y%3Dz&a=%E4%B8%AD%20%E6%96%87"));
    const auto response = run(request);
    ASSERT_TRUE(response && response->transportOk());
    const auto seen = services.received(QStringLiteral("/mobile/log/api"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().query.queryItemValue(QStringLiteral("b"), QUrl::FullyDecoded),
              QStringLiteral("x&y=z"));
    EXPECT_EQ(seen.first().query.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded),
              QStringLiteral("中 文"));
}

TEST_F(HttpClientTest, CompleteReplyCarriesStatusHeadersAndBody) {
    const auto ok = run(pluginStat(services.baseUrl()));
    ASSERT_TRUE(ok && ok->transportOk());
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "42");
    EXPECT_TRUE(ok->header("content-type").startsWith("text/plain"));

    // An HTTP error status is still a complete reply.
    services.setFault(HttpServices::Fault::HttpError, 503);
    const auto error = run(pluginStat(services.baseUrl()));
    ASSERT_TRUE(error && error->transportOk());
    EXPECT_EQ(error->status, 503);
    EXPECT_EQ(error->body, "service error");
}

// The app's own requests follow a redirect within Qt: the reply is the last hop's, the body of the hop that
// moved it no part of it.
TEST_F(HttpClientTest, ARedirectsOwnBodyIsNoPartOfTheReply) {
    const QString target = services.baseUrl() + QStringLiteral("/plugin/stat?types=consult_today");
    services.server().route(QStringLiteral("/plugin/moved"), [target] {
        QHttpServerResponse response("text/plain", QByteArray("moved ").repeated(1000),
                                     QHttpServerResponse::StatusCode::Found);
        response.setHeader("Location", target.toUtf8());
        return response;
    });
    HttpRequest request;
    request.path = services.baseUrl() + QStringLiteral("/plugin/moved");
    const auto response = run(request);
    ASSERT_TRUE(response && response->transportOk()) << (response ? response->error.toStdString() : "");
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "42");
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreLoaded) {
    for (const QString& address : {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/x"),
                                   QStringLiteral("/relative/path"), QString()}) {
        HttpRequest request;
        request.path = address;
        const auto response = run(request);
        ASSERT_TRUE(response);
        EXPECT_FALSE(response->transportOk()) << address.toStdString();
        EXPECT_EQ(response->status, 0);
        EXPECT_TRUE(response->body.isEmpty());
    }
    EXPECT_TRUE(services.received().isEmpty());
}

// An address from outside (a message's picture or clip) reaches a host on this machine only where the
// endpoints name it, redirects included, however the host is named: a name is judged by the addresses
// it is found at (this machine's own name here), also after a redirect through the platform's own jump
// service. A refused one fails before anything connects to it.
TEST_F(HttpClientTest, AnAddressFromOutsideReachesThisMachineOnlyWhereTheEndpointsNameIt) {
    testsupport::CountingListener console(QHostAddress::Any); // on every address of this machine
    ASSERT_TRUE(console.isListening());
    const QString consoleUrl = QStringLiteral("http://127.0.0.1:%1/x.png").arg(console.port());
    const QString byName =
        QStringLiteral("http://%1:%2/x.png").arg(QHostInfo::localHostName()).arg(console.port());
    QHttpServer hop;
    hop.route("/hop", [consoleUrl] {
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.setHeader("Location", consoleUrl.toUtf8());
        return response;
    });
    const quint16 hopPort = hop.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(hopPort, 0);
    WebPages pages;
    pages.install(services.server());
    PeerAddress::setNamedHosts({services.baseUrl(), QStringLiteral("127.0.0.1:%1").arg(hopPort)});

    const auto fromOutside = [&](const QString& address) {
        HttpRequest request;
        request.path = address;
        request.fromOutside = true;
        return run(request);
    };
    for (const QString& address : {consoleUrl, QStringLiteral("http://127.0.0.1:%1/hop").arg(hopPort), byName,
                                   services.baseUrl() + QStringLiteral("/auth/jump?url=") +
                                       QString::fromLatin1(QUrl::toPercentEncoding(byName))}) {
        const int connectionsBefore = console.connections();
        const auto refused = fromOutside(address);
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->transportOk()) << address.toStdString();
        EXPECT_EQ(console.connections(), connectionsBefore) << address.toStdString();
    }
    EXPECT_EQ(pages.jumps().size(), 1) << "the jump service itself is the platform's";
    const auto named = fromOutside(services.baseUrl() + QStringLiteral("/plugin/stat?types=consult_today"));
    ASSERT_TRUE(named && named->transportOk());
    EXPECT_EQ(named->body, "42");
    EXPECT_EQ(console.connections(), 0);

    // The app's own requests are not judged so: the console was reachable all along (and is asked again,
    // as it closes without an answer).
    HttpRequest own;
    own.path = consoleUrl;
    run(own);
    EXPECT_GT(console.connections(), 0);
    PeerAddress::setNamedHosts({});
}

// Makes every connection of the app go through an HTTP proxy at that port for as long as it lives: a
// stand-in for a network this machine has no route to, whose listener sees each connection tried.
class ProxiedThrough {
public:
    explicit ProxiedThrough(quint16 port) : before_(QNetworkProxy::applicationProxy()) {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
    }
    ~ProxiedThrough() { QNetworkProxy::setApplicationProxy(before_); }

private:
    QNetworkProxy before_;
};

// A statistics plugin's address comes from the plugin list, so it is fetched as an address from outside:
// a service of this machine the endpoints do not name (the diagnostics console, say) is refused, at its
// own address or through a redirect from a host they do name, and so is an address of the shared address
// space (a carrier's network, not a public one); nothing connects to either. The named host's own
// address still gives its value.
TEST_F(HttpClientTest, APluginsDataAddressIsFetchedAsAnAddressFromOutside) {
    testsupport::CountingListener console;
    ASSERT_TRUE(console.isListening());
    const QString consoleUrl = QStringLiteral("http://127.0.0.1:%1/plugin/stat").arg(console.port());
    services.server().route(QStringLiteral("/plugin/hop"), [consoleUrl] {
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.setHeader("Location", consoleUrl.toUtf8());
        return response;
    });
    PeerAddress::setNamedHosts({services.baseUrl()});
    const auto ask = [](const QString& address) {
        struct Answer {
            std::optional<QString> value;
            bool failed = false;
        };
        const auto answer = std::make_shared<Answer>(); // held by the callbacks too
        HttpPluginData::requestWithUrl(
            RequestContext(std::make_shared<const SessionFacts>()), address, QStringLiteral("consult_today"),
            [answer](const QString& text) { answer->value = text; }, [answer] { answer->failed = true; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer->value.has_value() || answer->failed; }));
        return answer->value;
    };
    const struct {
        const char* what;
        QString address;
        bool proxied;
    } refused[] = {
        {"the console's own address", consoleUrl, false},
        {"a redirect from the named host to the console", services.baseUrl() + QStringLiteral("/plugin/hop"),
         false},
        {"an address of the shared address space", QStringLiteral("http://100.64.0.1:8019/plugin/stat"),
         true},
        {"the other end of the shared address space", QStringLiteral("http://100.127.255.254/plugin/stat"),
         true},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.what);
        std::optional<ProxiedThrough> proxy;
        if (row.proxied) {
            proxy.emplace(console.port());
        }
        EXPECT_FALSE(ask(row.address).has_value());
        EXPECT_EQ(console.connections(), 0);
    }
    EXPECT_EQ(ask(services.baseUrl() + QStringLiteral("/plugin/stat")), QStringLiteral("42"));
    PeerAddress::setNamedHosts({});
}

// A host named by a peer is asked at the address it was judged at, as the host it was named: the
// server sees its name (the Host header, and over https the name its certificate must carry), so a
// name found at a host the endpoints name (the local platform's, on loopback) is fetched as before.
class PeerNameTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        machine = QHostInfo::localHostName();
        found = QHostInfo::fromName(machine).addresses();
        ASSERT_FALSE(found.isEmpty()) << "this machine's name is found nowhere";
    }
    void TearDown() override { PeerAddress::setNamedHosts({}); }

    // Serves /who, the Host header it was asked with, on every address; the endpoints name each address
    // this machine's name is found at, with the server's port.
    quint16 serve(QHttpServer& server) {
        server.route("/who", [](const QHttpServerRequest& request) {
            return QString::fromUtf8(request.value("Host"));
        });
        const quint16 port = server.listen(QHostAddress::Any, 0);
        EXPECT_NE(port, 0);
        for (const QHostAddress& address : std::as_const(found)) {
            const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
            named.append(
                (v6 ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2")).arg(address.toString()).arg(port));
        }
        PeerAddress::setNamedHosts(named);
        return port;
    }

    std::optional<HttpResponse> who(const QString& scheme, quint16 port) {
        HttpRequest request;
        request.path = QStringLiteral("%1://%2:%3/who").arg(scheme, machine).arg(port);
        request.fromOutside = true;
        return run(request);
    }

    QString machine;
    QList<QHostAddress> found;
    QStringList named;
};

TEST_F(PeerNameTest, ANameIsAskedAtTheAddressJudgedAsItsOwnName) {
    QHttpServer server;
    const quint16 port = serve(server);
    const auto reply = who(QStringLiteral("http"), port);
    ASSERT_TRUE(reply && reply->transportOk()) << (reply ? reply->error.toStdString() : "");
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(QString::fromUtf8(reply->body), QStringLiteral("%1:%2").arg(machine).arg(port));
    EXPECT_EQ(reply->url.host(), machine) << "reported as given";
}

TEST_F(PeerNameTest, OverHttpsTheCertificateIsCheckedAgainstTheName) {
    TestCertificates certs;
    ASSERT_TRUE(certs.generate(testsupport::artifactDir() + QStringLiteral("/request_certs"), machine,
                               QStringLiteral("other.qwshop.example")));
    const auto tls = [](QHttpServer& server, const QString& certificate, const QString& key) {
        QFile keyFile(key);
        ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
        server.sslSetup(QSslCertificate::fromPath(certificate).value(0),
                        QSslKey(keyFile.readAll(), QSsl::Ec));
    };
    QHttpServer trusted;
    tls(trusted, certs.serverCertificate, certs.serverKey);
    QHttpServer otherName;
    tls(otherName, certs.otherNameCertificate, certs.otherNameKey);
    const quint16 trustedPort = serve(trusted);
    const quint16 otherNamePort = serve(otherName);

    // The test authority is trusted for this test only.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.setCaCertificates(before.caCertificates() + QSslCertificate::fromPath(certs.authorityFile));
    QSslConfiguration::setDefaultConfiguration(trusting);
    const auto good = who(QStringLiteral("https"), trustedPort);
    const auto bad = who(QStringLiteral("https"), otherNamePort);
    QSslConfiguration::setDefaultConfiguration(before);

    ASSERT_TRUE(good && good->transportOk()) << (good ? good->error.toStdString() : "");
    EXPECT_EQ(QString::fromUtf8(good->body), QStringLiteral("%1:%2").arg(machine).arg(trustedPort));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->transportOk()) << "a certificate for another name";
}

TEST_F(HttpClientTest, ReplyOverTheSizeCapFails) {
    services.setReply(QStringLiteral("/plugin/stat"), QByteArray(5000, 'x'), 200, "text/plain");
    HttpRequest capped = pluginStat(services.baseUrl());
    capped.maxBytes = 1000;
    const auto tooLarge = run(capped);
    ASSERT_TRUE(tooLarge);
    EXPECT_FALSE(tooLarge->transportOk());
    EXPECT_TRUE(tooLarge->body.isEmpty());

    capped.maxBytes = 5000;
    const auto fits = run(capped);
    ASSERT_TRUE(fits && fits->transportOk());
    EXPECT_EQ(fits->body.size(), 5000);
}

TEST_F(HttpClientTest, SizeCapAlsoHoldsWithoutContentLength) {
    services.setReply(QStringLiteral("/plugin/stat"), QByteArray(5000, 'x'), 200, "text/plain");
    services.setFault(HttpServices::Fault::NoContentLength);
    HttpRequest capped = pluginStat(services.rawBaseUrl());
    capped.maxBytes = 1000;
    const auto response = run(capped);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->transportOk());
}

TEST_F(HttpClientTest, ReplyWithoutContentLengthEndsAtClose) {
    services.setFault(HttpServices::Fault::NoContentLength);
    const auto response = run(pluginStat(services.rawBaseUrl()));
    ASSERT_TRUE(response && response->transportOk());
    EXPECT_EQ(response->body, "42");
}

// A reply that ends before the length it announced is never passed on as whole, whatever its status:
// Qt at times reports an error status's own error rather than the early close. Many tries each, since
// which of the two Qt reports depends on when the close is read.
TEST_F(HttpClientTest, EarlyCloseIsATransportFailureWhateverTheStatus) {
    for (const int status : {200, 404, 500, 503}) {
        SCOPED_TRACE(status);
        services.setReply(QStringLiteral("/plugin/stat"), R"({"tcp":[]})", status, "application/json");
        services.setFault(HttpServices::Fault::EarlyClose);
        for (int attempt = 0; attempt < 250; ++attempt) {
            const auto response = run(pluginStat(services.rawBaseUrl()));
            ASSERT_TRUE(response);
            ASSERT_FALSE(response->transportOk())
                << "attempt " << attempt << ": " << response->body.constData();
            ASSERT_TRUE(response->body.isEmpty());
        }
        // The same reply whole still passes, with its status.
        services.clearFault();
        const auto whole = run(pluginStat(services.rawBaseUrl()));
        ASSERT_TRUE(whole && whole->transportOk()) << whole->error.toStdString();
        EXPECT_EQ(whole->status, status);
        EXPECT_EQ(whole->body, R"({"tcp":[]})");
    }
}

// A text that compresses as a reply's text does, its words repeating but not all alike, long enough that a
// tenth of it compressed is many bytes.
QByteArray wordsBody() {
    QByteArray body;
    quint32 seed = 7;
    while (body.size() < 30000) {
        seed = seed * 1103515245u + 12345u;
        body += "word" + QByteArray::number((seed >> 16) % 1000) + ' ';
    }
    return body;
}

// A compressed reply is passed on only when it came whole: its transfer ended where it said (its length,
// its last chunk) and its stream decoded to its end. Cut at any point, with its length announced, without
// one (ended by the close) or in chunks, it is a failure whatever its status, and without a body; the same
// reply whole passes, decoded. A plain reply is held to its length so too.
TEST_F(HttpClientTest, ACompressedReplyIsTakenWholeOrNotAtAll) {
    const QByteArray body = wordsBody();
    const struct {
        const char* what;
        HttpServices::Wire wire;
    } framings[] = {
        {"with its length", {}},
        {"ended by the close", {.announced = false}},
        {"in chunks", {.chunked = true, .announced = false}},
    };
    for (const QByteArray coding : {"gzip", "deflate", ""}) {
        for (const int status : {200, 404, 500}) {
            services.setReply(QStringLiteral("/plugin/stat"), body, status, "text/plain");
            for (const auto& framing : framings) {
                if (coding.isEmpty() && !framing.wire.announced) {
                    // A plain body ended by the close says nowhere where it ends; one in chunks is held to
                    // its last chunk by Qt alone, which at times takes a close right after a chunk for it.
                    continue;
                }
                SCOPED_TRACE(testing::Message()
                             << coding.constData() << ' ' << status << ' ' << framing.what);
                HttpServices::Wire wire = framing.wire;
                wire.coding = coding;
                for (const int percent : {10, 50, 90}) {
                    wire.sentPercent = percent;
                    services.setWire(wire);
                    const auto cut = run(pluginStat(services.rawBaseUrl()));
                    ASSERT_TRUE(cut);
                    EXPECT_FALSE(cut->transportOk()) << percent << "%: " << cut->body.size() << " bytes";
                    EXPECT_TRUE(cut->body.isEmpty());
                }
                wire.sentPercent = 100;
                services.setWire(wire);
                const auto whole = run(pluginStat(services.rawBaseUrl()));
                ASSERT_TRUE(whole);
                ASSERT_TRUE(whole->transportOk()) << whole->error.toStdString();
                EXPECT_EQ(whole->status, status);
                EXPECT_EQ(whole->body, body);
            }
        }
    }
}

// A reply in chunks that also announces a length is whole only where the two agree: one that says two
// things about where it ends fails, whichever is the longer.
TEST_F(HttpClientTest, AChunkedReplyWhoseLengthDisagreesFails) {
    const QByteArray body = wordsBody();
    services.setReply(QStringLiteral("/plugin/stat"), body, 200, "text/plain");
    for (const QByteArray coding : {"", "gzip"}) {
        for (const qint64 offset : {100, -100, 0}) {
            SCOPED_TRACE(testing::Message() << coding.constData() << ' ' << offset);
            services.setWire({.coding = coding, .chunked = true, .lengthOffset = offset});
            const auto response = run(pluginStat(services.rawBaseUrl()));
            ASSERT_TRUE(response);
            EXPECT_EQ(response->transportOk(), offset == 0) << response->error.toStdString();
            EXPECT_EQ(response->body, offset == 0 ? body : QByteArray());
        }
    }
}

// A compressed reply is held to the bound of the request as it decodes, and one without a bound to what no
// reply decodes to (a small body that would fill the memory); a reply in a coding this client does not
// read fails rather than passing on bytes nobody can read.
TEST_F(HttpClientTest, ACompressedReplyPastItsBoundIsRefused) {
    constexpr qint64 kBound = 1024 * 1024;
    const struct {
        const char* what;
        QByteArray body;
        QByteArray coding;
        int status;
        qint64 maxBytes;
        bool passes;
    } cases[] = {
        {"a bomb", QByteArray(ContentDecoder::kBombFloor + 2 * kBound, '\0'), "gzip", 200, 0, false},
        {"a bomb with an error status", QByteArray(ContentDecoder::kBombFloor + 2 * kBound, '\0'), "deflate",
         404, 0, false},
        {"past the bound", QByteArray(kBound + 1, 'a'), "gzip", 200, kBound, false},
        {"at the bound", QByteArray(kBound, 'a'), "gzip", 200, kBound, true},
        {"an unknown coding", wordsBody(), "br", 200, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        services.setReply(QStringLiteral("/plugin/stat"), c.body, c.status, "application/json");
        services.setWire({.coding = c.coding});
        HttpRequest request = pluginStat(services.rawBaseUrl());
        request.maxBytes = c.maxBytes;
        const auto response = run(request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->transportOk(), c.passes) << response->error.toStdString();
        EXPECT_EQ(response->body.size(), c.passes ? c.body.size() : 0);
    }
}

TEST_F(HttpClientTest, TimeOutIsMeasuredByTheClock) {
    ManualClock clock;
    Clock::setInstance(&clock);
    services.setFault(HttpServices::Fault::Slow, 200, 60000);
    HttpRequest request = pluginStat(services.rawBaseUrl());
    request.timeoutMs = 30000;
    std::optional<HttpResponse> result;
    HttpClient::shared().start(request, [&](const HttpResponse& r) { result = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !services.received().isEmpty(); }));
    clock.advance(29999);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_FALSE(result.has_value());
    clock.advance(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->timedOut);
    EXPECT_FALSE(result->transportOk());
    Clock::setInstance(nullptr);
}

TEST_F(HttpClientTest, CancelledExchangeNeverCompletes) {
    ManualClock clock;
    Clock::setInstance(&clock);
    services.setFault(HttpServices::Fault::Slow, 200, 1000);
    bool completed = false;
    const HttpClient::Id id = HttpClient::shared().start(pluginStat(services.rawBaseUrl()),
                                                         [&](const HttpResponse&) { completed = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !services.received().isEmpty(); }));
    HttpClient::shared().cancel(id);
    ASSERT_TRUE(testsupport::drainQueues());
    clock.advance(40000);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_FALSE(completed);

    // Cancelled before it was even handed to the main thread.
    const HttpClient::Id early = HttpClient::shared().start(pluginStat(services.baseUrl()),
                                                            [&](const HttpResponse&) { completed = true; });
    HttpClient::shared().cancel(early);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_FALSE(completed);
    Clock::setInstance(nullptr);
}

TEST_F(HttpClientTest, StartFromAnotherThreadCompletesOnTheMainThread) {
    std::atomic<bool> onMain{false};
    std::atomic<bool> done{false};
    std::thread([&] {
        HttpClient::shared().start(pluginStat(services.baseUrl()), [&](const HttpResponse& r) {
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread() && r.transportOk();
            done = true;
        });
    }).join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(onMain.load());
}

TEST_F(HttpClientTest, PostSendsBodyAndHeaders) {
    HttpRequest request;
    request.baseUrl = services.baseUrl();
    request.path = QStringLiteral("/log/json/api");
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json;charset=UTF-8"}};
    request.body = R"({"ptype":"x"})";
    const auto response = run(request);
    ASSERT_TRUE(response && response->transportOk());
    EXPECT_EQ(response->status, 200);
    const auto seen = services.received(QStringLiteral("/log/json/api"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().method, "POST");
    EXPECT_EQ(seen.first().body, request.body);
}

// The services claim their own paths only, leaving every other path to the
// routes other local services install on the same server.
TEST_F(HttpClientTest, ServicesLeaveOtherPathsAlone) {
    HttpRequest request;
    request.baseUrl = services.baseUrl();
    request.path = QStringLiteral("/bucket/api/sp/addsp.do.jpg");
    const auto response = run(request);
    ASSERT_TRUE(response && response->transportOk());
    EXPECT_EQ(response->status, 404);
    EXPECT_TRUE(services.received().isEmpty());
}

} // namespace
