/*
 * Sends requests to the local services and checks both halves of the exchange: the parameters that
 * arrived and the value or error handed back. Most tests give an Outcome's callbacks to a request,
 * wait for one of them, then read the query from services.received(). The services keep what they
 * are told within a test, so registration, quick replies, remarks and recommended goods build on
 * earlier steps and cannot be reordered. Tests alter the session between requests with
 * facts.set(). The plugin tests use plain callbacks in place of an Outcome, and the last one also
 * controls when a reply is let go and which session ends.
 */
#include "RequestFixture.h"

#include "platform/dispatch/SessionScope.h"
#include "protocol/QwShopProtocolUtils.h"
#include "request/HttpAccountRequests.h"
#include "request/HttpGoodsRequests.h"
#include "request/HttpPluginRequests.h"
#include "request/HttpReplyRequests.h"
#include "request/HttpSessionRequests.h"
#include "request/HttpShopRequests.h"

#include <QJsonArray>

namespace {

using RequestServicesTest = RequestFixture;

// Undoes one layer of percent encoding. Where an expected value still holds "%20" or "%26", the
// request escaped it once before the query encoding did. A key that is not there also reads as an
// empty string, so a parameter sent empty needs a hasQueryItem() check beside this one.
QString value(const QUrlQuery& query, const char* key) {
    return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

// Sign-in, report and feedback services.

TEST_F(RequestServicesTest, LoginTokenForDemoAccountAndUnknownPin) {
    Outcome known;
    HttpLoginToken::requestWithPin(facts.context(), QStringLiteral("demo_agent"), known.success(),
                                   known.failure());
    ASSERT_TRUE(known.wait());
    ASSERT_TRUE(known.succeeded);
    EXPECT_EQ(known.object().value(QStringLiteral("loginToken")).toString(),
              HttpServices::loginTokenFor(QStringLiteral("demo_agent")));
    const QUrlQuery query = onlyQuery(QStringLiteral("/loginToken/get.do"));
    EXPECT_EQ(value(query, "apiVersion"), QStringLiteral("1"));
    EXPECT_EQ(value(query, "clientType"), QStringLiteral("mvk_ios"));
    EXPECT_EQ(value(query, "deviceNumber"), facts.snapshot()->uuid);
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("clientPin")));
    // The login token signs the agent in, so it must not show up in any line the fixture's log
    // sink has kept. The check comes after the reply was delivered, when the token has already
    // passed through the request code.
    EXPECT_FALSE(allLogs().contains(HttpServices::loginTokenFor(QStringLiteral("demo_agent"))));

    Outcome unknown;
    HttpLoginToken::requestWithPin(facts.context(), QStringLiteral("nobody"), unknown.success(),
                                   unknown.failure());
    ASSERT_TRUE(unknown.wait());
    // A pin the services do not know ends in failure() with an error object. has_value() is
    // asserted first because the next line reads through the optional.
    ASSERT_TRUE(unknown.error.has_value());
    EXPECT_EQ(unknown.error->code, 5);
}

TEST_F(RequestServicesTest, ServerListIsFetchedWithoutBlocking) {
    // The true here is what comes back as protocol "SSL" in the server list below.
    services.setMessageServer(QStringLiteral("127.0.0.1"), 16180, true);
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // reply. A failed lookup therefore still makes result.has_value() true, and the outcome is
    // read one level deeper.
    std::optional<std::optional<QJsonValue>> result;
    HttpRequestClientDomainList::requestClientDomainListWithPin(
        facts.context(), QStringLiteral("ENCPIN"), QStringLiteral("3.2.0"),
        [&](const std::optional<QJsonValue>& r) { result = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    const QJsonObject server = (**result)[u"tcp"_qs][0].toObject();
    EXPECT_EQ(server.value(QStringLiteral("port")).toInt(), 16180);
    EXPECT_EQ(server.value(QStringLiteral("protocol")).toString(), QStringLiteral("SSL"));
    // The pin is compared in the form createTrackerPin() gives it, since that is what travels as
    // aesEncryptUid and not the text passed to the request.
    EXPECT_EQ(value(onlyQuery(QStringLiteral("/locate")), "aesEncryptUid"),
              QwShopProtocolUtils::createTrackerPin(QStringLiteral("ENCPIN")));

    // A 500 reply with a JSON body is still read; a transport error is reported as "tracker".
    services.setReply(QStringLiteral("/locate"), R"({"tcp":[]})", 500);
    // Without the reset the next wait would end at once on the previous reply.
    result.reset();
    HttpRequestClientDomainList::requestClientDomainListWithPin(
        facts.context(), QStringLiteral("ENCPIN"), QStringLiteral("3.2.0"),
        [&](const std::optional<QJsonValue>& r) { result = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->has_value());

    facts.set([&](SessionFacts& f) { f.trackerHost = services.rawBaseUrl(); });
    // With the connection closed early there is no reply to read, unlike the 500 above: the
    // callback still runs, but with an empty inner optional.
    services.setFault(HttpServices::Fault::EarlyClose);
    result.reset();
    HttpRequestClientDomainList::requestClientDomainListWithPin(
        facts.context(), QStringLiteral("ENCPIN"), QStringLiteral("3.2.0"),
        [&](const std::optional<QJsonValue>& r) { result = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
    // Cleared before the wait below, so that the fault cannot touch the report, which goes to
    // these same services.
    services.clearFault();
    // The error report is an exchange of its own and may arrive after the callback has run, so it
    // is waited for and not just read.
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports().size() == 1; }));
    const QUrlQuery report = reports().first().query;
    EXPECT_EQ(value(report, "api"), QStringLiteral("tracker"));
    EXPECT_EQ(value(report, "protocolType"), QStringLiteral("http"));
    EXPECT_TRUE(value(report, "remark").startsWith(u"url:"));
}

TEST_F(RequestServicesTest, LoginTimingReportHoldsTheRecordedSteps) {
    const QDateTime t0 = QDateTime::currentDateTime();
    LoginTrackFacts tracker;
    // Only the authentication dates are set at first. Their distance of 1500 ms is reported in
    // seconds, as a "consume" of 1.5.
    tracker.authBeginDate = t0;
    tracker.authEndDate = t0.addMSecs(1500);
    // Code 1 with no message of its own is reported as "success".
    tracker.authCode = 1;
    facts.set([&](SessionFacts& f) { f.loginTracker = tracker; });
    HttpLoginTrack::report(facts.context());
    // The report has no callback to wait on, so its arrival at the services is the sign that it
    // was sent.
    ASSERT_TRUE(testsupport::waitUntil([&] { return services.received(u"/log/json/api"_qs).size() == 1; }));
    const auto sent = services.received(QStringLiteral("/log/json/api")).first();
    EXPECT_EQ(sent.method, "POST");
    // The body has to be compact JSON: the indented form would put line breaks in it.
    EXPECT_FALSE(sent.body.contains('\n'));
    const QJsonObject document = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(document.value(QStringLiteral("ptype")).toString(), QStringLiteral("login_time_consuming"));
    EXPECT_EQ(document.value(QStringLiteral("pin")).toString(), QStringLiteral("demo_agent"));
    const QJsonArray process = document.value(QStringLiteral("process")).toArray();
    ASSERT_EQ(process.size(), 1); // the cached server list was used: auth step alone
    EXPECT_EQ(process[0][u"type"_qs].toString(), QStringLiteral("auth"));
    EXPECT_DOUBLE_EQ(process[0][u"consume"_qs].toDouble(), 1.5);
    EXPECT_EQ(process[0][u"msg"_qs].toString(), QStringLiteral("success"));
    // A missing key also reads as an empty string here, so this holds whether "url" is sent empty
    // or left out.
    EXPECT_EQ(process[0][u"url"_qs].toString(), QString());

    // The server lookup now runs from two seconds to one second before t0, which adds a "tracker"
    // step ahead of "auth" and makes the process list two entries long.
    tracker.trackerBeginDate = t0.addSecs(-2);
    tracker.trackerEndDate = t0.addSecs(-1);
    // A message of its own takes the place of "success", although authCode is still 1.
    tracker.authMsg = QStringLiteral("密码错误");
    facts.set([&](SessionFacts& f) { f.loginTracker = tracker; });
    // document() builds the report from a snapshot without sending it, so this second half needs
    // no wait.
    const QJsonArray both =
        HttpLoginTrack::document(*facts.snapshot()).value(QStringLiteral("process")).toArray();
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0][u"type"_qs].toString(), QStringLiteral("tracker"));
    EXPECT_EQ(both[1][u"msg"_qs].toString(), QStringLiteral("密码错误"));
}

TEST_F(RequestServicesTest, FeedbackAndBugLog) {
    Outcome feedback;
    // The contact is a null string on purpose: the parameter must still be sent, only empty.
    HttpSendFeedBack::requestWithContent(facts.context(), QStringLiteral("很好用"), QString(),
                                         QStringLiteral("http://p/1.jpg"), feedback.plainSuccess(),
                                         feedback.failure());
    ASSERT_TRUE(feedback.wait());
    EXPECT_TRUE(feedback.succeeded);
    const QUrlQuery query = onlyQuery(QStringLiteral("/mobile/log/api"));
    // Presence is checked apart from the value, because value() gives an empty string for a
    // missing contact as well.
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("contact")));
    EXPECT_EQ(value(query, "contact"), QString());
    EXPECT_EQ(value(query, "content"), QStringLiteral("很好用"));
    EXPECT_EQ(value(query, "ptype"), QStringLiteral("submit_feed_back"));

    Outcome bug;
    // The number 2 passed here is what the services receive as "code".
    HttpBugLog::requestBugLogWith(facts.context(), 2, QStringLiteral("crash at 0x0"), bug.plainSuccess(),
                                  bug.failure());
    ASSERT_TRUE(bug.wait());
    EXPECT_TRUE(bug.succeeded);
    EXPECT_EQ(value(onlyQuery(QStringLiteral("/client/clientlog/bug.action")), "code"), QStringLiteral("2"));
}

// Account and SMS-code services.

TEST_F(RequestServicesTest, RegistrationFlow) {
    // Each step needs the one before it: sending the code gives sn, verifying the code with that
    // sn gives a token, and the token is what registers the account.
    const QString mobile = QStringLiteral("13900000009");
    Outcome free;
    // The number must be free at this point. The same call at the end of the test fails only
    // because the registration in between has taken the number.
    HttpCheckMobile::requestWithMobileNum(facts.context(), mobile, free.success(), free.failure());
    ASSERT_TRUE(free.wait());
    ASSERT_TRUE(free.succeeded);

    Outcome sent;
    HttpSendSmsVerifyCode::requestWithMobileNum(facts.context(), mobile, true, false, sent.success(),
                                                sent.failure());
    ASSERT_TRUE(sent.wait());
    ASSERT_TRUE(sent.succeeded);
    const QString sn = sent.object()[u"body"_qs][u"sn"_qs].toString();
    EXPECT_FALSE(sn.isEmpty());
    EXPECT_EQ(sent.object()[u"body"_qs][u"expireSecs"_qs].toInt(), 60);
    // The flags true and false passed above select "register". Several requests in this test can
    // share the path, so the last one received is read.
    EXPECT_EQ(value(services.received(u"/api"_qs).last().query, "action"), QStringLiteral("register"));

    Outcome wrong;
    // A wrong code must fail without using up sn, because the next step verifies the right code
    // with the same sn.
    HttpVerifySmsCode::requestWithMobileNum(facts.context(), mobile, QStringLiteral("000000x"), sn,
                                            wrong.success(), wrong.failure());
    ASSERT_TRUE(wrong.wait());
    EXPECT_FALSE(wrong.succeeded);

    Outcome verified;
    // No message is really delivered: the test asks the services for the code they last made for
    // this number.
    HttpVerifySmsCode::requestWithMobileNum(facts.context(), mobile, services.lastSmsCode(mobile), sn,
                                            verified.success(), verified.failure());
    ASSERT_TRUE(verified.wait());
    ASSERT_TRUE(verified.succeeded);
    const QString token = verified.object()[u"body"_qs][u"token"_qs].toString();

    Outcome registered;
    HttpRegister::requestWithToken(facts.context(), token, mobile, QStringLiteral("new_agent"),
                                   QStringLiteral("pw-1"), facts.snapshot()->uuid, registered.success(),
                                   registered.failure());
    ASSERT_TRUE(registered.wait());
    EXPECT_TRUE(registered.succeeded);

    // Now the number is taken: error 114.
    Outcome taken;
    HttpCheckMobile::requestWithMobileNum(facts.context(), mobile, taken.success(), taken.failure());
    ASSERT_TRUE(taken.wait());
    ASSERT_TRUE(taken.error.has_value());
    EXPECT_EQ(taken.error->code, 114);
}

TEST_F(RequestServicesTest, SmsActionFollowsTheFlags) {
    struct Case {
        bool isRegistor;
        bool isBindDev;
        const char* action;
    };
    // isBindDev wins: with it set the action is "mobile_login" whatever isRegistor says. Only with
    // it clear does isRegistor choose, between "register" when true and "findpwd" when false. All
    // four combinations are listed, so a change in precedence shows up here.
    for (const Case& c : {Case{true, true, "mobile_login"}, Case{false, true, "mobile_login"},
                          Case{true, false, "register"}, Case{false, false, "findpwd"}}) {
        // A new Outcome for each case: done stays true once set, so a reused one would end the
        // wait too early and trip the "called back twice" check.
        Outcome outcome;
        HttpSendSmsVerifyCode::requestWithMobileNum(facts.context(), QStringLiteral("13800000001"),
                                                    c.isRegistor, c.isBindDev, outcome.success(),
                                                    outcome.failure());
        // Only an answer is needed here, not a success, since the test looks at what was sent.
        ASSERT_TRUE(outcome.wait());
        // The list grows by a request per case, so the current one is the last.
        const QUrlQuery query = services.received(QStringLiteral("/api")).last().query;
        EXPECT_EQ(value(query, "action"), QString::fromLatin1(c.action));
        EXPECT_EQ(value(query, "lang"), QStringLiteral("zh_CN"));
        EXPECT_EQ(value(query, "app"), QStringLiteral("vu.ruvozi"));
    }
}

// Goods, order, link and chat-history services.

TEST_F(RequestServicesTest, ProductOrderAndTrack) {
    Outcome product;
    HttpGetProductInfo::requestWithPId(facts.context(), QStringLiteral("100001"), product.success(),
                                       product.failure());
    ASSERT_TRUE(product.wait());
    EXPECT_EQ(product.object().value(QStringLiteral("price2")).toString(), QStringLiteral("89.00"));
    const QUrlQuery gateway = onlyQuery(QStringLiteral("/request.do"));
    EXPECT_EQ(value(gateway, "_pin_"), QStringLiteral("demo_agent"));
    EXPECT_EQ(value(gateway, "ptype"), QStringLiteral("product.getProduct2"));

    // The order search asks with an empty customer pin: "pin" is sent empty.
    services.clearReceived();
    Outcome detail;
    HttpGetOrderDetail::requestWithId(facts.context(), QStringLiteral("20260106002"), QStringLiteral(""),
                                      detail.success(), detail.failure());
    ASSERT_TRUE(detail.wait());
    // The order was asked for without a customer, yet the reply names one: the empty pin does not
    // keep the order from being found.
    EXPECT_EQ(detail.object().value(QStringLiteral("customerPin")).toString(), QStringLiteral("buyer_wang"));
    // Product and order requests both go to /request.do, so expecting a single request here relies
    // on the clearReceived() above.
    const QUrlQuery query = onlyQuery(QStringLiteral("/request.do"));
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("pin")));
    EXPECT_EQ(value(query, "pin"), QString());

    Outcome track;
    HttpGetTrack::requestWithId(facts.context(), QStringLiteral("20260105001"), QStringLiteral("buyer_li"),
                                track.success(), track.failure());
    ASSERT_TRUE(track.wait());
    EXPECT_EQ(track.object().value(QStringLiteral("result")).toArray().size(), 3);

    Outcome missing;
    // An order id that does not exist must arrive as a failure with a text for the agent, which
    // says that the order does not exist.
    HttpGetOrderDetail::requestWithId(facts.context(), QStringLiteral("nope"), QStringLiteral("buyer_li"),
                                      missing.success(), missing.failure());
    ASSERT_TRUE(missing.wait());
    ASSERT_TRUE(missing.error.has_value());
    EXPECT_EQ(missing.error->localizedDescription, QStringLiteral("订单不存在"));
}

TEST_F(RequestServicesTest, ChatHistoryPagesAndParameters) {
    Outcome first;
    // A base of 0 means no starting message: it is sent as an empty "base", not as "0", and four
    // messages come back. The later call with 9003 sends that number and gets two.
    HttpGetRemoteMessages::requestWithCustomer(facts.context(), QStringLiteral("buyer_li"), 0,
                                               QStringLiteral("9001,9002"), first.success(), first.failure());
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(first.succeeded);
    EXPECT_EQ(first.value.toArray().size(), 4);
    // The path is asked twice in this test, so the latest request is read and onlyQuery() would
    // not do.
    QUrlQuery query = services.received(QStringLiteral("/log/queryLogs.do")).last().query;
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("base")));
    EXPECT_EQ(value(query, "base"), QString());
    EXPECT_EQ(value(query, "venderId"), QStringLiteral("10086"));
    EXPECT_EQ(value(query, "type"), QStringLiteral("2"));

    // Without a shop id the "venderId" key must remain in the query with an empty value, as the
    // last two checks require.
    facts.set([&](SessionFacts& f) { f.shopId = QString(); });
    Outcome older;
    HttpGetRemoteMessages::requestWithCustomer(facts.context(), QStringLiteral("buyer_li"), 9003, QString(),
                                               older.success(), older.failure());
    ASSERT_TRUE(older.wait());
    EXPECT_EQ(older.value.toArray().size(), 2);
    query = services.received(QStringLiteral("/log/queryLogs.do")).last().query;
    EXPECT_EQ(value(query, "base"), QStringLiteral("9003"));
    EXPECT_TRUE(query.hasQueryItem(QStringLiteral("venderId")));
    EXPECT_EQ(value(query, "venderId"), QString());
}

TEST_F(RequestServicesTest, RecommendedGoodsAndCustomerOrders) {
    // The space and the ampersand make the escaping visible: a pin of plain letters would look the
    // same with one layer or two.
    facts.set([&](SessionFacts& f) { f.pin = QStringLiteral("demo agent&1"); });
    Outcome added;
    HttpShopPrSet::requestWithSku(facts.context(), QStringLiteral("100002"), added.success(),
                                  added.failure());
    ASSERT_TRUE(added.wait());
    EXPECT_TRUE(added.succeeded);
    // The agent's pin is escaped once more before the query encoding.
    const auto raw = services.received(QStringLiteral("/httpApi/customer/api")).last().query;
    // On the wire the pin is encoded twice. value() undoes the outer layer, so "demo agent&1"
    // still shows as "demo%20agent%261"; with a single layer it would read as the plain pin.
    EXPECT_EQ(value(raw, "waiter"), QStringLiteral("demo%20agent%261"));

    Outcome list;
    HttpShopPrGet::requestWithSuccecc(facts.context(), list.success(), list.failure());
    ASSERT_TRUE(list.wait());
    // The demo shop starts with no recommendations: the list holds the one just added.
    const QJsonArray listed = list.object()[u"data"_qs][u"dataList"_qs].toArray();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first()[u"pid"_qs].toString(), QStringLiteral("100002"));

    Outcome search;
    HttpShopPrSearch::requestWithKeyword(facts.context(), QStringLiteral("保温"), QStringLiteral("1"),
                                         QStringLiteral("acct"), search.success(), search.failure());
    ASSERT_TRUE(search.wait());
    EXPECT_EQ(search.object()[u"data"_qs][u"dataList"_qs].toArray().size(), 1);
    const QUrlQuery searchQuery = onlyQuery(QStringLiteral("/httpApi/searchProduct"));
    // The search sends the same pin with the query encoding alone, unlike the request that added
    // the product, so here it decodes to the plain text. The two must not be made alike.
    EXPECT_EQ(value(searchQuery, "pin"), QStringLiteral("demo agent&1"));
    // The "acct" passed to the search is not sent under the key "account".
    EXPECT_FALSE(searchQuery.hasQueryItem(QStringLiteral("account")));

    Outcome orders;
    HttpUserGetOrderList::requestWithPin(facts.context(), QStringLiteral("buyer_li"), 1, orders.success(),
                                         orders.failure());
    ASSERT_TRUE(orders.wait());
    EXPECT_EQ(orders.object().value(QStringLiteral("totalItems")).toInt(), 2);
    // Adding a product used this path too, so the order list's request is picked as the last one.
    const auto sent = services.received(QStringLiteral("/httpApi/customer/api")).last().query;
    EXPECT_EQ(value(sent, "action"), QStringLiteral("4"));
    EXPECT_EQ(value(sent, "customer"), QStringLiteral("buyer_li"));
}

// Shop and customer management services.

TEST_F(RequestServicesTest, ShopDatesAreConvertedOrLeftOut) {
    Outcome customers;
    // Both spellings of the day have to give the same text: slashes become hyphens and a single
    // digit is padded, so "2026/1/6" is sent as "2026-01-06".
    HttpGetCustomManager::requestWithPage(facts.context(), 1, QStringLiteral("2026/01/06"),
                                          QStringLiteral("2026/1/6"), 1, customers.success(),
                                          customers.failure());
    ASSERT_TRUE(customers.wait());
    EXPECT_EQ(customers.value.toArray().size(), 2);
    QUrlQuery query = services.received(QStringLiteral("/mobile/api.action")).last().query;
    EXPECT_EQ(value(query, "beginTime"), QStringLiteral("2026-01-06"));
    EXPECT_EQ(value(query, "endTime"), QStringLiteral("2026-01-06"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("mark")));

    Outcome overview;
    // The two dates are handled apart from each other. The first is converted and sent, while the
    // one that cannot be read drops its key altogether and does not stop the request.
    HttpGetOperateManager::requestWithbeginTime(facts.context(), QStringLiteral("2016/09/01"),
                                                QStringLiteral("not a date"), overview.success(),
                                                overview.failure());
    ASSERT_TRUE(overview.wait());
    EXPECT_EQ(overview.object().value(QStringLiteral("customNum")).toInt(), 86);
    query = services.received(QStringLiteral("/mobile/api.action")).last().query;
    EXPECT_EQ(value(query, "beginTime"), QStringLiteral("2016-09-01"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("endTime")));
}

TEST_F(RequestServicesTest, ShopConditionalKeys) {
    Outcome all;
    // A null order id and an empty day both mean no filter. Their keys are left out entirely,
    // unlike "contact" or "base" in the tests above, which are sent empty.
    HttpShopGetOrderList::requestWithOrderId(facts.context(), QString(), QStringLiteral(""),
                                             QStringLiteral("1"), 1, 10, all.success(), all.failure());
    ASSERT_TRUE(all.wait());
    EXPECT_EQ(all.value.toArray().size(), 10); // a full page: every day's orders, today's included
    QUrlQuery query = services.received(QStringLiteral("/mobile/api.action")).last().query;
    for (const char* key : {"orderId", "beginTime", "endTime", "gid"}) {
        EXPECT_FALSE(query.hasQueryItem(QString::fromLatin1(key))) << key;
    }

    Outcome oneDay;
    // One day fills both ends of the range, so beginTime and endTime are equal and just that day's
    // two orders come back.
    HttpShopGetOrderList::requestWithOrderId(facts.context(), QString(), QStringLiteral("2026-01-06"),
                                             QString(), 1, 10, oneDay.success(), oneDay.failure());
    ASSERT_TRUE(oneDay.wait());
    EXPECT_EQ(oneDay.value.toArray().size(), 2);
    query = services.received(QStringLiteral("/mobile/api.action")).last().query;
    EXPECT_EQ(value(query, "beginTime"), QStringLiteral("2026-01-06"));
    EXPECT_EQ(value(query, "endTime"), QStringLiteral("2026-01-06"));

    // A null string and one of nothing but white space count as the same: neither may reach the
    // service as a filter, so both keys must be absent in each round.
    for (const QString& blank : {QString(), QStringLiteral(" \t")}) {
        Outcome stats;
        HttpGetCumSeviceDetailManager::requestWithbeginTime(facts.context(), QStringLiteral("2026/01/01"),
                                                            QStringLiteral("2026/01/31"), blank, blank,
                                                            stats.success(), stats.failure());
        ASSERT_TRUE(stats.wait());
        EXPECT_EQ(stats.object().value(QStringLiteral("answerRate")).toString(), QStringLiteral("97%"));
        query = services.received(QStringLiteral("/mobile/api.action")).last().query;
        EXPECT_FALSE(query.hasQueryItem(QStringLiteral("waiter")));
        EXPECT_FALSE(query.hasQueryItem(QStringLiteral("gid")));
    }

    Outcome detail;
    HttpGetCustomServiceDetail::requestWithCustomServiceDetailDidSuccecc(facts.context(), detail.success(),
                                                                         detail.failure());
    ASSERT_TRUE(detail.wait());
    EXPECT_EQ(detail.object().value(QStringLiteral("level")).toInt(), 1); // the demo main account
}

TEST_F(RequestServicesTest, MaxHandleChangeIsKept) {
    Outcome set;
    // The change travels as JSON text, with the limit given as a string. Reading the groups back
    // by a second request shows that the services kept it, which the success of this call alone
    // would not.
    HttpGetCustomService::requestSetMaxHandleNum(
        facts.context(), QStringLiteral(R"([{"wid":"501","max":"25"}])"), set.success(), set.failure());
    ASSERT_TRUE(set.wait());
    ASSERT_TRUE(set.succeeded);
    Outcome groups;
    HttpGetCustomService::requestWithCustomType(facts.context(), QVariant(), groups.success(),
                                                groups.failure());
    ASSERT_TRUE(groups.wait());
    // A wrong shape anywhere along this path gives an undefined value and so an empty string,
    // which fails the comparison without a crash.
    EXPECT_EQ(groups.value[0][u"waiterList"_qs][0][u"maxServer"_qs].toString(), QStringLiteral("25"));
}

TEST_F(RequestServicesTest, CustomerRemarkEscaping) {
    // The customer's name holds a space and an ampersand, so that the number of encoding layers
    // can be told from the query.
    const QString customer = QStringLiteral("buyer zhang&1");
    Outcome set;
    HttpShopSetNote::postNoteWithCustomer(facts.context(), customer, QStringLiteral("im.customer"),
                                          QStringLiteral("要发票"), set.success(), set.failure());
    ASSERT_TRUE(set.wait());
    ASSERT_TRUE(set.succeeded);
    QUrlQuery query = services.received(QStringLiteral("/httpApi/customer/api")).last().query;
    // Setting the remark encodes the customer once, so one decoding gives the name back unchanged.
    EXPECT_EQ(value(query, "customer"), customer);
    EXPECT_EQ(value(query, "waiter"), QStringLiteral("demo_agent"));
    EXPECT_EQ(value(query, "action"), QStringLiteral("1"));

    Outcome get;
    HttpShopCrmGet::requestWithCustomer(facts.context(), customer, QString(), get.success(), get.failure());
    ASSERT_TRUE(get.wait());
    // The remark is found under the same customer although the two requests write the name
    // differently.
    EXPECT_EQ(get.object().value(QStringLiteral("remark")).toString(), QStringLiteral("要发票"));
    query = services.received(QStringLiteral("/httpApi/customer/api")).last().query;
    // Reading the remark escapes the name before the query encoding, so a layer is left after
    // decoding. Sending it the way the setter does would break this check.
    EXPECT_EQ(value(query, "customer"), QStringLiteral("buyer%20zhang%261"));
    // The app argument was null in this call, and "vu.ruvozi" is sent in its place, not an empty
    // value.
    EXPECT_EQ(value(query, "customerApp"), QStringLiteral("vu.ruvozi"));
}

// Quick-reply services.

TEST_F(RequestServicesTest, QuickReplyRoundTrip) {
    Outcome group;
    HttpAddReplysGroup::requestWithGroupName(facts.context(), QStringLiteral("物流"), group.success(),
                                             group.failure());
    ASSERT_TRUE(group.wait());
    // JSON numbers are read as doubles and then narrowed to the id type. A missing "groupid" would
    // read as 0, which the next line rejects before the id is used in the rest of the test.
    const qint64 gid = qint64(group.object()[u"body"_qs][u"groupid"_qs].toDouble());
    ASSERT_GT(gid, 0);

    Outcome phrase;
    HttpAddReply::requestWithText(facts.context(), QStringLiteral("今天发顺丰"), gid, phrase.success(),
                                  phrase.failure());
    ASSERT_TRUE(phrase.wait());
    const qint64 rid = qint64(phrase.object()[u"body"_qs][u"phaseid"_qs].toDouble());
    // The phrase is the first in its new group, so its order is 1.
    EXPECT_EQ(phrase.object()[u"body"_qs][u"order"_qs].toInt(), 1);

    Outcome edit;
    // Phrase id and group id are both plain integers, so swapping them would still compile. The
    // checks on "phaseid" and "groupid" below are what would catch it.
    HttpmodifyReply::requestWithText(facts.context(), QStringLiteral("明天发顺丰"), rid, gid, edit.success(),
                                     edit.failure());
    ASSERT_TRUE(edit.wait());
    const QUrlQuery editQuery = services.received(QStringLiteral("/sp/updatesp.do")).last().query;
    EXPECT_EQ(value(editQuery, "phaseid"), QString::number(rid));
    EXPECT_EQ(value(editQuery, "groupid"), QString::number(gid));
    EXPECT_EQ(value(editQuery, "content"), QStringLiteral("明天发顺丰"));

    Outcome all;
    // With no group id given, all groups are returned and the query carries no key for one.
    HttpGetReplysGroup::requestWithGroupID(facts.context(), std::nullopt, all.success(), all.failure());
    ASSERT_TRUE(all.wait());
    const QJsonArray groups = all.object()[u"body"_qs][u"groups"_qs].toArray();
    // The group added above is the third and last, which is why groups[2] is read next. Its phrase
    // must show the edited text, not the one first added.
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[2][u"sps"_qs][0][u"content"_qs].toString(), QStringLiteral("明天发顺丰"));
    const QUrlQuery download = services.received(QStringLiteral("/sp/querysp.do")).last().query;
    EXPECT_EQ(download.queryItems().size(), 3); // pin, appid and aid alone
    EXPECT_EQ(value(download, "pin"), QStringLiteral("demo_agent"));

    Outcome removed;
    // The phrase is deleted before its group, so that the second delete below still names an
    // existing group and fails over the phrase alone.
    HttpDeleteReply::requestWithRid(facts.context(), rid, gid, removed.success(), removed.failure());
    ASSERT_TRUE(removed.wait());
    EXPECT_TRUE(removed.succeeded);
    // Deleting it again: "code" 0 is a failure without an error object.
    Outcome again;
    HttpDeleteReply::requestWithRid(facts.context(), rid, gid, again.success(), again.failure());
    ASSERT_TRUE(again.wait());
    EXPECT_FALSE(again.succeeded);
    EXPECT_FALSE(again.error.has_value());

    Outcome dropGroup;
    HttpDeleteReplyGroup::requestWithGid(facts.context(), gid, dropGroup.success(), dropGroup.failure());
    ASSERT_TRUE(dropGroup.wait());
    EXPECT_TRUE(dropGroup.succeeded);
    // One pair more than the download query above, which named no group.
    EXPECT_EQ(services.received(QStringLiteral("/sp/delgroup.do")).last().query.queryItems().size(), 4);
}

// Plugin services.

TEST_F(RequestServicesTest, PluginListAndValue) {
    Outcome list;
    HttpGetPlugin::requestWithSuccecc(facts.context(), list.success(), list.failure());
    ASSERT_TRUE(list.wait());
    const QJsonArray plugins = list.object().value(QStringLiteral("data")).toArray();
    ASSERT_EQ(plugins.size(), 17); // the demo shop's plugins
    EXPECT_EQ(value(onlyQuery(QStringLiteral("/pluginapi/getList")), "clientType"), QStringLiteral("ios"));

    // The plugin request has a success and a failure callback but no error object. The wait has to
    // watch both results, or a failure would only show once the wait gives up.
    std::optional<QString> text;
    bool failed = false;
    // The address and the arguments are taken from the first listed plugin, so this also shows
    // that the list's fields can be used as they are.
    HttpPluginData::requestWithUrl(
        facts.context(), plugins[0][u"request_url"_qs].toString(), plugins[0][u"start_args"_qs].toString(),
        [&](const QString& t) { text = t; }, [&] { failed = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return text.has_value() || failed; }));
    // On failure the optional is empty and value_or() turns that into a plain mismatch.
    EXPECT_EQ(text.value_or(QString()), QStringLiteral("42"));
    const QUrlQuery query = onlyQuery(QStringLiteral("/plugin/stat"));
    EXPECT_EQ(value(query, "types"), QStringLiteral("consult_today"));
    EXPECT_EQ(value(query, "aid"), QString::fromLatin1(kAid));
    // The session's aid is part of the plugin's address, so logging that address in full would
    // write it out. The log may hold the request but not this value.
    EXPECT_FALSE(allLogs().contains(QString::fromLatin1(kAid)));
}

TEST_F(RequestServicesTest, PluginValueRules) {
    const QString url = services.baseUrl() + QStringLiteral("/plugin/stat");
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString address;
        bool succeeds;
    };
    // The body decides, not the status: a 404 with text is a value, while a 200 with nothing in it
    // fails. The limit is tested one byte past kMaxReplyBytes, the smallest size that must be
    // refused.
    const Case cases[] = {
        {"404 with a body is a value", 404, "n/a", url, true},
        {"empty body fails", 200, "", url, false},
        {"too large fails", 200, QByteArray(HttpPluginData::kMaxReplyBytes + 1, '7'), url, false},
        {"file address is never loaded", 200, "1", QStringLiteral("file:///etc/hostname"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.setReply(QStringLiteral("/plugin/stat"), c.body, c.status, "text/plain");
        std::optional<QString> text;
        bool failed = false;
        HttpPluginData::requestWithUrl(
            facts.context(), c.address, QStringLiteral("x"), [&](const QString& t) { text = t; },
            [&] { failed = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return text.has_value() || failed; }));
        // The wait ended on one of the two results, so an absent text means that the failure
        // callback ran.
        EXPECT_EQ(text.has_value(), c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(text->toUtf8(), c.body);
        }
    }
}

TEST_F(RequestServicesTest, PluginValueQueryCannotBeRewrittenByItsArguments) {
    // Put into the address unescaped, this aid would end at the ampersand and add a second pin.
    // The "x&y=1" below would add a key "y" in the same way.
    facts.set([&](SessionFacts& f) { f.aid = QStringLiteral("a1&pin=evil"); });
    const QString address = HttpPluginData::realUrl(*facts.snapshot(), QStringLiteral("http://h.example/v"),
                                                    QStringLiteral("x&y=1"));
    const QUrlQuery query{QUrl(address)};
    // The four are pin, appid, aid and types. Without escaping, the two ampersands in the values
    // would make six.
    EXPECT_EQ(query.queryItems().size(), 4);
    EXPECT_EQ(value(query, "types"), QStringLiteral("x&y=1"));
    EXPECT_EQ(value(query, "aid"), QStringLiteral("a1&pin=evil"));
    EXPECT_EQ(value(query, "pin"), QStringLiteral("demo_agent"));

    // An empty pin is left out together with its key, which leaves three pairs.
    facts.set([&](SessionFacts& f) { f.pin = QString(); });
    EXPECT_EQ(QUrlQuery(QUrl(HttpPluginData::realUrl(*facts.snapshot(), QStringLiteral("http://h.example/v"),
                                                     QStringLiteral("x"))))
                  .queryItems()
                  .size(),
              3);
}

// Query pairs as "key=value" lines, readable when a case fails.
std::vector<std::string> pairsOf(const QList<std::pair<QString, QString>>& pairs) {
    // Order and repeated keys are kept, so comparing two such lists also catches a pair that moved
    // or came twice.
    std::vector<std::string> out;
    for (const auto& [key, value] : pairs) {
        out.push_back((key + u'=' + value).toStdString());
    }
    return out;
}

// A plugin's address may carry a query of its own: it is kept as it came, the agent's pairs follow it, and
// a fragment stays the address's own. A pair of the address named as one the request writes goes: the
// service reads one pin, the agent's (and this session and these arguments), wherever the address put its
// own. Names are told apart by their letters' case as the services read them ("PIN" is another name), and
// by what they decode to ("p%69n" is "pin").
TEST_F(RequestServicesTest, APluginAddressKeepsItsOwnQuery) {
    facts.set([&](SessionFacts& f) { f.aid = QStringLiteral("a1&pin=evil"); });
    using Pairs = QList<std::pair<QString, QString>>;
    // These follow the address's own pairs in just this order. The ampersands in aid and types
    // check that escaping still holds when the address brings a query of its own.
    const Pairs agents = {{u"pin"_qs, u"demo_agent"_qs},
                          {u"appid"_qs, u"vu.ruvozi"_qs},
                          {u"aid"_qs, u"a1&pin=evil"_qs},
                          {u"types"_qs, u"x&y=1"_qs}};
    // For each address, own lists the pairs that survive, already decoded. For example
    // "?pin=a&shop=7&pin=b#top" loses both pins and keeps shop=7, the four agent pairs come after
    // it, and "top" remains the fragment.
    const struct {
        const char* address;
        Pairs own;
        QString fragment;
    } cases[] = {
        {"http://h.example/v", {}, {}},
        {"http://h.example/v?shop=7", {{u"shop"_qs, u"7"_qs}}, {}},
        {"http://h.example/v?shop=7&view=a%26b%3Dc%2Bd",
         {{u"shop"_qs, u"7"_qs}, {u"view"_qs, u"a&b=c+d"_qs}},
         {}},
        {"http://h.example/v?shop=7#top", {{u"shop"_qs, u"7"_qs}}, u"top"_qs},
        {"http://h.example/v#top", {}, u"top"_qs},
        {"http://h.example/v?pin=someone", {}, {}},
        {"http://h.example/v?pin=someone&shop=7", {{u"shop"_qs, u"7"_qs}}, {}},
        {"http://h.example/v?shop=7&pin=someone", {{u"shop"_qs, u"7"_qs}}, {}},
        {"http://h.example/v?pin=a&shop=7&pin=b#top", {{u"shop"_qs, u"7"_qs}}, u"top"_qs},
        {"http://h.example/v?pin=&shop=7&pin", {{u"shop"_qs, u"7"_qs}}, {}},
        {"http://h.example/v?p%69n=someone&shop=7", {{u"shop"_qs, u"7"_qs}}, {}},
        {"http://h.example/v?aid=x&appid=y&shop=7&types=z", {{u"shop"_qs, u"7"_qs}}, {}},
        {"http://h.example/v?PIN=someone&shop=7", {{u"PIN"_qs, u"someone"_qs}, {u"shop"_qs, u"7"_qs}}, {}},
        {"http://h.example/v?pinned=1&shop=7", {{u"pinned"_qs, u"1"_qs}, {u"shop"_qs, u"7"_qs}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl address(HttpPluginData::realUrl(*facts.snapshot(), QString::fromLatin1(c.address),
                                                   QStringLiteral("x&y=1")));
        // A query already there must be continued with an ampersand. Adding a second question mark
        // would make the new pairs part of the last value.
        EXPECT_EQ(address.toString(QUrl::FullyEncoded).count(u'?'), 1) << address.toString().toStdString();
        EXPECT_EQ(pairsOf(QUrlQuery(address).queryItems(QUrl::FullyDecoded)), pairsOf(c.own + agents));
        // Pairs simply appended to the address text would end up behind the "#" and never reach
        // the service, so the fragment is compared on its own.
        EXPECT_EQ(address.fragment().toStdString(), c.fragment.toStdString());
        EXPECT_EQ(address.path().toStdString(), "/v");
    }

    // The service gets the plugin's pairs and the agent's.
    facts.set([&](SessionFacts& f) { f.aid = QString::fromLatin1(kAid); });
    services.setReply(QStringLiteral("/plugin/stat"), "7", 200, "text/plain");
    std::optional<QString> figure;
    bool failed = false;
    HttpPluginData::requestWithUrl(
        facts.context(), services.baseUrl() + QStringLiteral("/plugin/stat?pin=someone&shop=7"),
        QStringLiteral("consult_today"), [&](const QString& text) { figure = text; }, [&] { failed = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return figure.has_value() || failed; }));
    EXPECT_EQ(figure.value_or(QString()), QStringLiteral("7"));
    const QUrlQuery query = onlyQuery(QStringLiteral("/plugin/stat"));
    EXPECT_EQ(value(query, "shop").toStdString(), "7");
    EXPECT_EQ(value(query, "types"), QStringLiteral("consult_today"));
    EXPECT_EQ(value(query, "aid"), QString::fromLatin1(kAid));
    // All values of the key are collected, since value() shows only the first and would miss a
    // second pin further on.
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("pin")).join(u' ').toStdString(), "demo_agent");
    // The address's shop and the four agent pairs; the address's own pin is gone.
    EXPECT_EQ(query.queryItems().size(), 5);
}

} // namespace

namespace {

// The exchanges that are not an endpoint's JSON go with their session's context as every request does: one
// whose session ends is cancelled and its answer never reaches its caller; another session's end changes
// nothing for it.
TEST_F(RequestServicesTest, APlainExchangeEndsWithItsSessionAndWithNoOther) {
    const QString url = services.baseUrl() + QStringLiteral("/plugin/stat");
    services.setReply(QStringLiteral("/plugin/stat"), "7", 200, "text/plain");
    // Both rounds run the same exchange and differ only in which session is ended while the reply
    // is held.
    for (const bool itsOwn : {true, false}) {
        SCOPED_TRACE(itsOwn ? "its own session ends" : "another session ends");
        // Scopes are made anew in each round, because one of them is ended there and must not be
        // carried into the next.
        const auto mine = std::make_shared<SessionScope>(QStringLiteral("demo_agent"));
        const auto other = std::make_shared<SessionScope>(QStringLiteral("other_agent"));
        // Holding the reply keeps the exchange open, so that the session surely ends before the
        // answer can arrive.
        services.holdReplies(QStringLiteral("/plugin/stat"));
        std::optional<QString> figure;
        bool failed = false;
        HttpPluginData::requestWithUrl(
            RequestContext(facts.snapshot(), mine), url, QStringLiteral("x"),
            [&](const QString& text) { figure = text; }, [&] { failed = true; });
        std::optional<std::optional<QJsonValue>> servers;
        // The server lookup goes with the same session but to a path that is not held. It must
        // finish while the plugin reply waits, which shows that the hold covers one path only.
        HttpRequestClientDomainList::requestClientDomainListWithPin(
            RequestContext(facts.snapshot(), mine), QStringLiteral("demo_agent"), QStringLiteral("3.2.0"),
            [&](const std::optional<QJsonValue>& reply) { servers = reply; });
        // The session may be ended only once the request has reached the services. Ended earlier,
        // the request might never have been sent, and the silence checked below would prove
        // little.
        ASSERT_TRUE(testsupport::waitUntil([&] { return services.heldReplies().count() == 1; }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return servers.has_value(); })) << "the locate is not held";
        (itsOwn ? mine : other)->finish();
        // Holding stops before the release, so that the later request to the same path is answered
        // at once and not held in its turn.
        services.heldReplies().stopHolding();
        services.heldReplies().releaseAll();
        if (itsOwn) {
            // Answered after the held one was released: by then that one would have come.
            std::optional<QString> later;
            // This one uses the fixture's own context, since the session in mine has ended. Its
            // failure callback stores an empty text, so the wait ends either way.
            HttpPluginData::requestWithUrl(
                facts.context(), url, QStringLiteral("x"), [&](const QString& text) { later = text; },
                [&] { later = QString(); });
            ASSERT_TRUE(testsupport::waitUntil([&] { return later.has_value(); }));
            // Callbacks still queued get their turn before their absence is checked.
            ASSERT_TRUE(testsupport::drainQueues());
            // An ended session hears nothing at all: neither the value nor the failure callback
            // may run, so a cancelled request must not be reported as a failed one.
            EXPECT_FALSE(figure.has_value() || failed) << "the answer reached an ended session";
        } else {
            // With only the other session ended, the released reply has to arrive as usual.
            // Watching failed as well ends the wait early if the request was cancelled by mistake.
            ASSERT_TRUE(testsupport::waitUntil([&] { return figure.has_value() || failed; }));
            EXPECT_EQ(figure.value_or(QString()), QStringLiteral("7"));
        }
    }
}

} // namespace
