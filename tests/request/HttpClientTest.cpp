#include "platform/net/HttpClient.h"
#include "HttpServices.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/net/PeerAddress.h"

#include "testmain/CountingListener.h"
#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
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
// endpoints name it, redirects included: a refused one fails before anything connects to it.
TEST_F(HttpClientTest, AnAddressFromOutsideReachesThisMachineOnlyWhereTheEndpointsNameIt) {
    testsupport::CountingListener console;
    ASSERT_TRUE(console.isListening());
    const QString consoleUrl = QStringLiteral("http://127.0.0.1:%1/x.png").arg(console.port());
    QHttpServer hop;
    hop.route("/hop", [consoleUrl] {
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.setHeader("Location", consoleUrl.toUtf8());
        return response;
    });
    const quint16 hopPort = hop.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(hopPort, 0);
    PeerAddress::setNamedHosts({services.baseUrl(), QStringLiteral("127.0.0.1:%1").arg(hopPort)});

    const auto fromOutside = [&](const QString& address) {
        HttpRequest request;
        request.path = address;
        request.fromOutside = true;
        return run(request);
    };
    const auto direct = fromOutside(consoleUrl);
    ASSERT_TRUE(direct);
    EXPECT_FALSE(direct->transportOk());
    const auto redirected = fromOutside(QStringLiteral("http://127.0.0.1:%1/hop").arg(hopPort));
    ASSERT_TRUE(redirected);
    EXPECT_FALSE(redirected->transportOk());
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

TEST_F(HttpClientTest, EarlyCloseIsATransportFailure) {
    services.setFault(HttpServices::Fault::EarlyClose);
    const auto response = run(pluginStat(services.rawBaseUrl()));
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->transportOk());
    EXPECT_TRUE(response->body.isEmpty());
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
