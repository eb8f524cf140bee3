/*
 * Runs the HTTP request classes against the fixture's scripted HTTP service and checks four
 * things: what was sent, what the caller got back, what was reported as an interface error and
 * what was logged. A test first adjusts the session facts and scripts a reply or a fault, and only
 * then starts the request, since the context is taken from the facts at that point. An Outcome
 * collects the success or failure callback and is waited for. Error reports go to the same service
 * as ordinary requests and may arrive after the Outcome is done, so they are waited for
 * separately. The last tests cover threads: callbacks on the main thread, and answers that
 * overtake the start of their own request.
 */
#include "RequestFixture.h"

#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/SessionScope.h"
#include "platform/log/LogLevel.h"
#include "request/HttpAccountRequests.h"
#include "request/HttpGoodsRequests.h"
#include "request/HttpSessionRequests.h"
#include "request/HttpShopRequests.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <numeric>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace {

const QString kShopPath = QStringLiteral("/mobile/api.action");

class RequestBaseTest : public RequestFixture {
protected:
    // One shop-management call whose success hands back the whole reply.
    Outcome orderComment() {
        Outcome outcome;
        HttpSetOrderComment::requestWithOrder(facts.context(), QStringLiteral("20260105001"),
                                              QStringLiteral("加急"), outcome.success(), outcome.failure());
        // EXPECT is needed here: a failing ASSERT expands to a bare return, which does not compile
        // in a function that returns an Outcome. After a wait that runs out, the caller still gets
        // the Outcome as it stands.
        EXPECT_TRUE(outcome.wait());
        return outcome;
    }
};

// One row of the reply table. A row that succeeds uses neither errorCode nor description, and
// description is compared only when errorCode is not 0.
struct ReplyCase {
    const char* name;
    int status;
    QByteArray contentType;
    QByteArray body;
    bool succeeds;
    qint64 errorCode; // 0: no error object
    const char* description;
};

TEST_F(RequestBaseTest, SuccessRuleAndErrorObjectByReply) {
    // Together the rows fix the rule. The code may be text or number, and only exactly 1 succeeds,
    // so "01" does not. Another positive code fails with an error object carrying that code and
    // msg, the text being empty without a msg. A code that is 0, negative or absent, or a reply
    // that is not an object, fails without one. Status and content type come before the body: code
    // "5" under status 500 gives no error object, and JSON passes as text/html but not as
    // text/plain.
    const ReplyCase cases[] = {
        {"text code 1", 200, "application/json", R"({"code":"1","msg":"ok","n":5})", true, 0, ""},
        {"number code 1", 200, "application/json", R"({"code":1})", true, 0, ""},
        {"text/html JSON", 200, "text/html; charset=utf-8", R"({"code":"1"})", true, 0, ""},
        {"code 2", 200, "application/json", R"({"code":"2","msg":"x"})", false, 2, "x"},
        {"number code 114 no msg", 200, "application/json", R"({"code":114})", false, 114, ""},
        // Narrowed to 32 bits these would read as 1 (success) and 100.
        {"code 2^32+1", 200, "application/json", R"({"code":4294967297,"msg":"z"})", false, 4294967297, "z"},
        {"text code 2^32+100", 200, "application/json", R"({"code":"4294967396"})", false, 4294967396, ""},
        {"code 0", 200, "application/json", R"({"code":"0","msg":"y"})", false, 0, ""},
        {"negative code", 200, "application/json", R"({"code":-3,"msg":"y"})", false, 0, ""},
        {"no code", 200, "application/json", R"({})", false, 0, ""},
        {"code 01", 200, "application/json", R"({"code":"01"})", false, 0, ""},
        {"array reply", 200, "application/json", R"([{"code":"1"}])", false, 0, ""},
        {"status 500 with JSON", 500, "application/json", R"({"code":"5","msg":"m"})", false, 0, ""},
        {"status 404", 404, "text/plain", "nope", false, 0, ""},
        {"not JSON", 200, "text/html", "<html>busy</html>", false, 0, ""},
        {"JSON as text/plain", 200, "text/plain", R"({"code":"1"})", false, 0, ""},
        {"empty body", 200, "application/json", "", false, 0, ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reports are among the received requests, so the previous row's report has to go first.
        // Otherwise the wait for exactly one report below could be met by the old one.
        services.clearReceived();
        services.setReply(kShopPath, c.body, c.status, c.contentType);
        const Outcome outcome = orderComment();
        EXPECT_EQ(outcome.succeeded, c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(outcome.value, parseJson(c.body));
            EXPECT_TRUE(reports().isEmpty());
            continue;
        }
        // For a row such as "code 0" both sides are false, and the field checks are skipped: its
        // msg "y" never reaches the caller as an error.
        ASSERT_EQ(outcome.error.has_value(), c.errorCode != 0);
        if (outcome.error) {
            EXPECT_EQ(outcome.error->domain, QStringLiteral("qw"));
            EXPECT_EQ(outcome.error->code, c.errorCode);
            EXPECT_EQ(outcome.error->localizedDescription, QString::fromUtf8(c.description));
        }
        // Every failure is reported once, as an interface error of this class.
        ASSERT_TRUE(testsupport::waitUntil([&] { return reports().size() == 1; }));
        const QUrlQuery report = reports().first().query;
        EXPECT_EQ(report.queryItemValue(QStringLiteral("api")), QStringLiteral("HttpSetOrderComment"));
        EXPECT_EQ(report.queryItemValue(QStringLiteral("protocolType")), QStringLiteral("GET"));
        EXPECT_EQ(report.queryItemValue(QStringLiteral("errorType")), QStringLiteral("1"));
        EXPECT_EQ(report.queryItemValue(QStringLiteral("clienttype")), QStringLiteral("mvk_ios"));
        // The remark is free text inside a query, so it is read fully decoded; the default
        // decoding may leave some characters percent-encoded.
        EXPECT_TRUE(
            report.queryItemValue(QStringLiteral("remark"), QUrl::FullyDecoded).startsWith(u"request:"));
    }
}

TEST_F(RequestBaseTest, QueryIsSortedByKeyWithSessionParameters) {
    orderComment();
    const auto seen = services.received(kShopPath);
    ASSERT_EQ(seen.size(), 1);
    // The whole query is compared as one string, so a missing, extra or misplaced item fails. The
    // order is by character code: clientPin comes before clientsid because 'P' sorts before 's'.
    // The single arg() call fills both places marked %1, so a and clientsid must carry the same
    // value.
    EXPECT_EQ(
        seen.first().query.toString(QUrl::FullyDecoded),
        QStringLiteral(
            "a=%1&clientPin=demo_agent&clientsid=%1&content=加急&orderId=20260105001&ptype=shop_cod_set")
            .arg(QString::fromLatin1(kAid)));
}

TEST_F(RequestBaseTest, SessionParametersWithoutSignedInAgent) {
    // The facts have to change before facts.context() is called below, because the request works
    // from that context.
    facts.set([&](SessionFacts& f) {
        f.pin = QString();
        f.aid = QString();
    });
    Outcome outcome;
    HttpCheckMobile::requestWithMobileNum(facts.context(), QStringLiteral("13900000009"), outcome.success(),
                                          outcome.failure());
    ASSERT_TRUE(outcome.wait());
    const QUrlQuery query = onlyQuery(QStringLiteral("/api"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("clientPin")));
    // queryItemValue gives an empty string for an absent item as well as for an empty one, so
    // presence needs its own check. Without an agent, clientPin is left out while a is still sent,
    // empty.
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("a")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("a")), QString());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("clientsid")), QString());
}

TEST_F(RequestBaseTest, TimeOutAfterThirtySecondsFailsAndIsReported) {
    ManualClock clock;
    // The manual clock goes in before the request starts, so that the request's time limit is
    // measured on it and the test need not wait thirty real seconds.
    Clock::setInstance(&clock);
    facts.set([&](SessionFacts& f) { f.servers[4] = services.rawBaseUrl(); });
    services.setFault(HttpServices::Fault::Slow, 200, 120000);
    Outcome outcome;
    HttpSetOrderComment::requestWithOrder(facts.context(), QStringLiteral("1"), QStringLiteral("x"),
                                          outcome.success(), outcome.failure());
    // The time may move only after the request has arrived, or the test would not show a reply
    // that is late. The fault is cleared after that, so the error report that follows the time-out
    // is not held up as well.
    ASSERT_TRUE(testsupport::waitUntil([&] { return services.received(kShopPath).size() == 1; }));
    services.clearFault();
    clock.advance(29000);
    // Draining gives an early time-out the chance to show itself before the check that nothing is
    // done. At 29000 the request must still be open; the next 1000 brings it to 30000, where it
    // fails.
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_FALSE(outcome.done);
    clock.advance(1000);
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_FALSE(outcome.error.has_value());
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports().size() == 1; }));
    Clock::setInstance(nullptr);
}

TEST_F(RequestBaseTest, BrokenTransfersFailWithoutErrorObject) {
    facts.set([&](SessionFacts& f) { f.servers[4] = services.rawBaseUrl(); });
    // Neither a link closed early nor a 502 yields a reply whose code could be read, so both fail
    // with no error object.
    for (auto fault : {HttpServices::Fault::EarlyClose, HttpServices::Fault::HttpError}) {
        services.setFault(fault, 502);
        const Outcome outcome = orderComment();
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_FALSE(outcome.error.has_value());
    }
    // A complete JSON reply ended by closing the link is a normal reply.
    services.setFault(HttpServices::Fault::NoContentLength);
    EXPECT_TRUE(orderComment().succeeded);
}

TEST_F(RequestBaseTest, ServiceKindWithoutAddressFailsWithoutReachingAnyServer) {
    Outcome outcome;
    HttpGetAppVer::requestWithUID(facts.context(), QStringLiteral("u"), outcome.success(), outcome.failure());
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_FALSE(outcome.error.has_value());
    // The count below means something only once the report is in: checked earlier, it could be 0.
    // With the report there, exactly 1 proves that the request itself was not sent anywhere.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports().size() == 1; }));
    EXPECT_EQ(services.received().size(), 1); // the report alone
}

TEST_F(RequestBaseTest, FailedInterfaceErrorReportIsNotReportedAgain) {
    // Here the report's own address answers with a failing code. The caller still learns of it as
    // error 9, but it must not set off a report about the report, which could go on without end.
    services.setReply(QStringLiteral("/client/clientlog/netApiUTF8"), R"({"code":"9","msg":"down"})");
    Outcome outcome;
    HttpInterfaceErr::requestError(facts.context(), QStringLiteral("HttpX"), QStringLiteral("GET"),
                                   QStringLiteral("httpError"), QString(), outcome.success(),
                                   outcome.failure());
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code, 9);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !services.received(QStringLiteral("/client/clientlog/netApiUTF8")).isEmpty(); }));
    // A second report would be sent only after the first had failed, so the queues are emptied
    // before the received requests are looked at.
    ASSERT_TRUE(testsupport::drainQueues());
    const QUrlQuery query = onlyQuery(QStringLiteral("/client/clientlog/netApiUTF8"));
    // The kind "httpError" travels as 1, the same errorType that the failures in the reply table
    // are reported with.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("errorType")), QStringLiteral("1"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("remark")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("msgID")), QString());
}

TEST_F(RequestBaseTest, ChatHistorySucceedsOnlyOnCode100) {
    const QString path = QStringLiteral("/log/queryLogs.do");
    // Code 1, which means success for the shop call, is a failure here. On success the caller gets
    // only the array under "body", not the reply around it.
    for (const auto& [body, succeeds] : {std::pair{QByteArray(R"({"code":"100","body":[{"mid":1}]})"), true},
                                         std::pair{QByteArray(R"({"code":"1","body":[]})"), false}}) {
        services.setReply(path, body);
        Outcome outcome;
        HttpGetRemoteMessages::requestWithCustomer(facts.context(), QStringLiteral("buyer_li"), 0, QString(),
                                                   outcome.success(), outcome.failure());
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.succeeded, succeeds);
        if (succeeds) {
            EXPECT_EQ(outcome.value, parseJson(R"([{"mid":1}])"));
        }
    }
}

TEST_F(RequestBaseTest, LoginTokenSucceedsOnReturnCode) {
    const QString path = QStringLiteral("/loginToken/get.do");
    // The two codes are set against each other: returnCode 1 wins although code is 0. In the
    // second reply returnCode 0 makes the call fail, yet the error object takes its number from
    // code, hence 5, and its text from msg.
    services.setReply(path, R"({"returnCode":"1","code":"0","loginToken":"tk-1"})");
    Outcome good;
    HttpLoginToken::requestWithPin(facts.context(), QStringLiteral("demo_agent"), good.success(),
                                   good.failure());
    ASSERT_TRUE(good.wait());
    ASSERT_TRUE(good.succeeded);
    EXPECT_EQ(good.object().value(QStringLiteral("loginToken")).toString(), QStringLiteral("tk-1"));

    services.setReply(path, R"({"returnCode":0,"code":"5","msg":"m"})");
    Outcome bad;
    HttpLoginToken::requestWithPin(facts.context(), QStringLiteral("demo_agent"), bad.success(),
                                   bad.failure());
    ASSERT_TRUE(bad.wait());
    EXPECT_FALSE(bad.succeeded);
    ASSERT_TRUE(bad.error.has_value());
    EXPECT_EQ(bad.error->code, 5);
    EXPECT_EQ(bad.error->localizedDescription, QStringLiteral("m"));
}

TEST_F(RequestBaseTest, LinkPreviewJudgesStatusAlone) {
    // A code of 0 would fail the shop call. With status 200 it succeeds here, and the caller gets
    // the whole reply.
    services.setReply(QStringLiteral("/url/get.action"), R"({"code":"0","title":"t"})");
    Outcome outcome;
    HttpGetLinkInfo::requestWithUrl(facts.context(), QStringLiteral("https://a.example/x"), outcome.success(),
                                    outcome.failure());
    ASSERT_TRUE(outcome.wait());
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.object().value(QStringLiteral("title")).toString(), QStringLiteral("t"));
}

TEST_F(RequestBaseTest, SecretsNeverReachLogsOrReports) {
    const QString password = QStringLiteral("Pa55word!xyz");
    const QString smsCode = QStringLiteral("739514");
    const QString token = QStringLiteral("tok-93ac7e51d2");
    // The failing code makes both calls send a report, which is where a secret could slip out. The
    // token in the reply is checked too, so replies are covered as well as requests.
    services.setReply(QStringLiteral("/api"),
                      R"({"code":"7","msg":"fail","body":{"token":"tok-reply-8812aa"}})");
    Outcome registered;
    HttpRegister::requestWithToken(facts.context(), token, QStringLiteral("13900000009"),
                                   QStringLiteral("newpin"), password, QStringLiteral("dvc"),
                                   registered.success(), registered.failure());
    ASSERT_TRUE(registered.wait());
    Outcome verified;
    HttpVerifySmsCode::requestWithMobileNum(facts.context(), QStringLiteral("13900000009"), smsCode,
                                            QStringLiteral("SN1"), verified.success(), verified.failure());
    ASSERT_TRUE(verified.wait());
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports().size() == 2; }));

    // The peer still receives what it needs...
    const auto sent = services.received(QStringLiteral("/api"));
    // The first call was waited for before the second began, so sent[0] is the registration and
    // sent[1] the check of the SMS code.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].query.queryItemValue(QStringLiteral("pwd"), QUrl::FullyDecoded), password);
    EXPECT_EQ(sent[1].query.queryItemValue(QStringLiteral("code")), smsCode);
    // ...but no report and no log line carries a secret.
    QString remarks;
    for (const auto& report : reports()) {
        remarks += report.query.queryItemValue(QStringLiteral("remark"), QUrl::FullyDecoded);
    }
    // Shows that the remarks were really collected; if they were empty, the checks for absent
    // secrets below would pass without proving anything.
    EXPECT_TRUE(remarks.contains(u"HttpRegister"));
    const QString logs = allLogs();
    for (const QString& secret :
         {password, smsCode, token, QStringLiteral("tok-reply-8812aa"), QString::fromLatin1(kAid)}) {
        EXPECT_FALSE(remarks.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
    }
}

// The level of the log for one test.
struct Threshold {
    // The old level is read in the initializer list, before the body changes it. The destructor
    // puts it back however the scope is left, including the early return of a failed ASSERT.
    explicit Threshold(LogLevel::Level level) : before(LogLevel::threshold()) {
        LogLevel::setThreshold(level);
    }
    ~Threshold() { LogLevel::setThreshold(before); }
    LogLevel::Level before;
};

// A goods link or card brings a request with each message: by default its
// exchange is one short line, the whole of it only when debugging.
TEST_F(RequestBaseTest, AnExchangeIsOneShortLineByDefaultAndWholeWhenDebugging) {
    const QString title(1200, u't');
    const QByteArray reply = QJsonDocument(QJsonObject{{QStringLiteral("code"), QStringLiteral("0")},
                                                       {QStringLiteral("title"), title}})
                                 .toJson(QJsonDocument::Compact);
    services.setReply(QStringLiteral("/url/get.action"), reply);
    const struct {
        LogLevel::Level level;
        bool whole;
    } cases[] = {{LogLevel::Info, false}, {LogLevel::Debug, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whole ? "debug" : "default");
        const Threshold threshold(c.level);
        {
            // The inner block gives the mutex back before the request runs, since the request's
            // own lines have to get into the list while the test waits.
            QMutexLocker lock(&logMutex);
            logLines.clear();
        }
        Outcome outcome;
        HttpGetLinkInfo::requestWithUrl(facts.context(), QStringLiteral("https://item.shop.example/1.html"),
                                        outcome.success(), outcome.failure());
        ASSERT_TRUE(outcome.wait());
        ASSERT_TRUE(outcome.succeeded);
        QMutexLocker lock(&logMutex);
        // This exchange's lines: an earlier test's error report may still be answered and logged now.
        const QStringList lines = logLines.filter(QRegularExpression(QStringLiteral(
            "^(\\[debug\\] )?(request:HttpGetLinkInfo|response:[^ ]* ?.*get\\.action|responseObj:)")));
        // The start value is a qsizetype because std::accumulate keeps its running sum in the type
        // of that value.
        const qsizetype bytes =
            std::accumulate(lines.cbegin(), lines.cend(), qsizetype(0),
                            [](qsizetype sum, const QString& line) { return sum + line.size(); });
        if (c.whole) {
            EXPECT_EQ(lines.size(), 4) << lines.join(u'\n').left(400).toStdString();
            EXPECT_TRUE(lines.join(u'\n').contains(title));
        } else {
            ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').left(400).toStdString();
            // The reply is 1223 bytes, 1200 of them the title and 23 the JSON around it. The line
            // then reads "request:HttpGetLinkInfo 200 (1223 bytes)", 40 characters and well under
            // the limit of 80.
            EXPECT_EQ(lines[0], QStringLiteral("request:HttpGetLinkInfo 200 (%1 bytes)").arg(reply.size()));
            EXPECT_LT(bytes, 80);
        }
    }
}

// A long reply is logged, when debugging, as its beginning and its length; the caller still gets all of it.
TEST_F(RequestBaseTest, ASuccessfulReplyIsLoggedUpToABoundWithItsLength) {
    const Threshold threshold(LogLevel::Debug);
    const struct {
        const char* name;
        int filler; // characters of the "n" text
        bool whole;
    } cases[] = {{"short", 10, true}, {"long", 200000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString filler(c.filler, u'x');
        // The JSON around the filler takes 19 bytes, so the bodies are 29 and 200019 bytes long.
        // QJsonObject writes its keys sorted, code before n, and the pattern that picks out the
        // log line relies on this.
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("code"), QStringLiteral("1")},
                                                          {QStringLiteral("n"), filler}})
                                    .toJson(QJsonDocument::Compact);
        services.setReply(kShopPath, body);
        {
            QMutexLocker lock(&logMutex);
            logLines.clear();
        }
        const Outcome outcome = orderComment();
        ASSERT_TRUE(outcome.succeeded);
        EXPECT_EQ(outcome.value.toObject().value(QStringLiteral("n")).toString(), filler);
        QMutexLocker lock(&logMutex);
        // Only this reply's line: an earlier test's error report may still be answered and logged now.
        const QStringList lines = logLines.filter(
            QRegularExpression(QStringLiteral("^\\[debug\\] responseObj:\\{\"code\":\"1\",\"n\":")));
        ASSERT_EQ(lines.size(), 1);
        if (c.whole) {
            EXPECT_EQ(lines[0], QStringLiteral("[debug] responseObj:") + QString::fromUtf8(body));
        } else {
            EXPECT_LT(lines[0].size(), 2100);
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[debug] responseObj:") +
                                            QString::fromUtf8(body.left(100))));
            // The body is plain ASCII, so its size in bytes is also its number of characters; the
            // long line must end in "(200019 characters)".
            EXPECT_TRUE(lines[0].endsWith(QStringLiteral("(%1 characters)").arg(body.size())));
        }
    }
}

TEST_F(RequestBaseTest, CallbacksRunOnTheMainThreadWhenStartedElsewhere) {
    std::atomic<bool> onMain{false};
    std::atomic<bool> done{false};
    // The thread is joined at once and never runs an event loop, so the answer cannot depend on
    // the starting thread still being there.
    std::thread([&] {
        HttpGetProductInfo::requestWithPId(
            facts.context(), QStringLiteral("100001"),
            [&](const QJsonValue&) {
                // onMain is stored before done, so whoever sees done also sees the final onMain.
                // The failure callback sets only done, which ends the wait but leaves onMain false
                // and fails the test.
                onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
                done = true;
            },
            [&](const std::optional<RequestError>&) { done = true; });
    }).join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(onMain.load());
}

// The calling thread and one other on one core, the other at the lowest priority: it runs only while the
// caller waits for events, and gives the core back the moment the caller is woken. So whatever the other
// thread hands the caller is dealt with before the other's next step, the order a busy machine gives now
// and then.
class OneCore {
public:
    OneCore() {
        // A pid of 0 means the calling thread, here and in the destructor, so the object must be
        // destroyed on the thread that made it for the old mask to return to the right one.
        sched_getaffinity(0, sizeof before_, &before_);
        pin();
    }
    ~OneCore() { sched_setaffinity(0, sizeof before_, &before_); }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

    // On the other thread.
    void joinAtTheLowestPriority() const {
        pin();
        // SCHED_IDLE accepts only a static priority of 0, which the empty braces give.
        const sched_param none{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
    }

private:
    void pin() const {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu_, &one);
        sched_setaffinity(0, sizeof one, &one);
    }

    cpu_set_t before_{};
    // Read once, on the constructing thread, and ready before the constructor body calls pin().
    // The other thread later pins itself to this stored core rather than to the one it happens to
    // be on.
    const int cpu_ = sched_getcpu();
};

// A request started on another thread may be answered before its start has returned: the main thread
// takes it up at once (here every service kind is without an address, which is answered at once). The
// session then holds nothing for it: the answer lets go of what would have stopped it, rather than leave
// it with the session until its end.
TEST_F(RequestBaseTest, AnAnswerThatComesWhileItsRequestStartsLeavesNothingWithItsSession) {
    facts.set([](SessionFacts& f) { f.servers.fill(QString()); });
    const auto scope = std::make_shared<SessionScope>(QStringLiteral("demo_agent"));
    const RequestContext context(facts.snapshot(), scope);
    constexpr int kEach = 8;
    // A plain int is enough because the callbacks run on the main thread. Each of the 8 rounds
    // starts two requests, one through a request class and one through startFor, so the sixteenth
    // answer ends the loop.
    int answered = 0; // on the main thread
    QEventLoop loop;
    const auto count = [&] {
        if (++answered == 2 * kEach) {
            loop.quit();
        }
    };
    std::atomic<bool> mainWaits = false;
    {
        // Declared before the thread that uses it and destroyed after the join, so the reference
        // stays valid. The block also gives the main thread its old cores back before the results
        // are checked.
        const OneCore core;
        std::thread starter([&] {
            core.joinAtTheLowestPriority();
            // From the moment the main thread waits for events.
            while (!mainWaits) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kEach; ++i) {
                HttpGetProductInfo::requestWithPId(
                    context, QStringLiteral("100001"), [&](const QJsonValue&) { count(); },
                    [&](const std::optional<RequestError>&) { count(); });
                HttpRequest plain;
                plain.path = QStringLiteral("/plugin/stat");
                RequestBase::startFor(context, std::move(plain), [&](const HttpResponse&) { count(); });
            }
        });
        // The other thread gets the core's spare moments only: beside busy loops, a few seconds.
        QTimer::singleShot(4 * testsupport::kWaitMs, &loop, &QEventLoop::quit);
        // A timer of 0 fires only once loop.exec() is handling events, so the other thread cannot
        // start a request before the main thread is ready to take up its answer.
        QTimer::singleShot(0, &loop, [&] { mainWaits = true; });
        loop.exec();
        starter.join();
    }
    // Has to hold before the scope is looked at: a request still unanswered could rightly have its
    // stop there.
    ASSERT_EQ(answered, 2 * kEach);
    EXPECT_EQ(scope->waiting(), 0u) << "answered requests left their stops with the session";
    scope->finish();
}

} // namespace
