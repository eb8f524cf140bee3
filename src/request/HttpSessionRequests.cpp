/*
 * Sends the requests around sign-in and reporting, along two paths. Those built on RequestBase
 * fill a parameter map and go through launch, which takes the success and failure callbacks. The
 * login timing report and the two locate calls build an HttpRequest themselves and start it with
 * RequestBase::startFor, so they judge the raw response on their own. Session values such as pin,
 * version and network type are read from the context's facts when the request is built, so the
 * facts must be filled in before the call.
 */
#include "request/HttpSessionRequests.h"

#include "Utility/NSDictionary_Extend.h"
#include "Utility/NSString_Extensions.h"
#include "platform/log/ErrorReporter.h"
#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"
#include "protocol/QwShopProtocolUtils.h"
#include "request/RequestBase.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QSysInfo>

namespace {

const QString kAppId = QStringLiteral("vu.ruvozi");

// Turns a null QString into an empty one that is not null. The two compare equal, but isNull tells
// them apart, so this keeps a missing value from reaching the parameters as a null text.
QString orEmpty(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

// Milliseconds divided by 1000.0 keep the fraction: 1500 ms gives 1.5. If either time was never
// set the result is 0.0, and an end before the begin gives a negative number.
double secondsBetween(const QDateTime& begin, const QDateTime& end) {
    return begin.isValid() && end.isValid() ? begin.msecsTo(end) / 1000.0 : 0.0;
}

QString screenResolution() {
    // primaryScreen needs a QGuiApplication. The cast gives null when there is no application
    // object or it is a plain QCoreApplication, so such a process reports "0*0" instead of asking
    // for a screen.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (screen == nullptr) {
        return QStringLiteral("0*0");
    }
    // size() is in device-independent pixels, so it is scaled to physical ones: 1280 by 800 at
    // ratio 1.5 gives "1920*1200". The int casts below cut fractions off: 1366 at 1.25 is 1707.5
    // and is written as 1707.
    const QSizeF pixels = QSizeF(screen->size()) * screen->devicePixelRatio();
    return QStringLiteral("%1*%2").arg(int(pixels.width())).arg(int(pixels.height()));
}

// Fetches the locate address; the completion gets the reply, or nothing after a transfer error.
void fetchLocate(const RequestContext& context, const QString& pin, const QString& clientVer,
                 qint64 timeoutMs, std::function<void(const QString& url, const HttpResponse&)> completion) {
    // Without a tracker host the address is empty, and the request is still handed to startFor;
    // there is no early return that would call the completion.
    const QString url = HttpRequestClientDomainList::locateUrl(context.facts().trackerHost, pin, clientVer)
                            .value_or(QString());
    Log::info(QStringLiteral("tracker:%1").arg(url));
    HttpRequest request;
    request.path = url;
    request.timeoutMs = timeoutMs;
    // The address is captured separately because the request is moved away, and the completion
    // wants it for its error report.
    RequestBase::startFor(context, std::move(request),
                          [url, completion = std::move(completion)](const HttpResponse& response) {
                              completion(url, response);
                          });
}

} // namespace

// Sends the pin passed in, not the one in the session's facts, and builds its map from scratch
// without getSpecialParams.
std::shared_ptr<HttpLoginToken> HttpLoginToken::requestWithPin(const RequestContext& context,
                                                               const QString& pin, Success block,
                                                               Failure didFailed) {
    Log::info(QStringLiteral("[HttpLoginToken]"));
    const QVariantMap params = {{QStringLiteral("apiVersion"), QStringLiteral("1")},
                                {QStringLiteral("deviceNumber"), context.facts().uuid},
                                {QStringLiteral("pin"), pin},
                                {QStringLiteral("clientType"), QStringLiteral("mvk_ios")}};
    return launch<HttpLoginToken>(context, context.facts().loginTokenSer,
                                  QStringLiteral("/loginToken/get.do"), params, std::move(block),
                                  std::move(didFailed));
}

// Both the HTTP status and the reply must agree: 200 with the right "returnCode" succeeds, while
// 302 with that code, or 200 with an array as reply, fails. The object check stands before the key
// is read.
bool HttpLoginToken::isResponseSuccess(int status, const QJsonValue& reply) const {
    return status >= 200 && status <= 299 && reply.isObject() &&
           getStringElementForKey(reply.toObject(), QStringLiteral("returnCode")) == correctServerCode();
}

std::shared_ptr<HttpInterfaceErr> HttpInterfaceErr::requestError(const RequestContext& context,
                                                                 const QString& api, const QString& type,
                                                                 const QString& errorType,
                                                                 const QString& remark, Success block,
                                                                 Failure didFailed) {
    Log::info(QStringLiteral("[HttpInterfaceErr]"));
    // The service counts every report as error type 1, whatever the caller's kind of error.
    const QVariantMap params = {{QStringLiteral("api"), orEmpty(api)},
                                {QStringLiteral("clienttype"), QStringLiteral("mvk_ios")},
                                {QStringLiteral("protocolType"), orEmpty(type)},
                                {QStringLiteral("version"), context.facts().version},
                                {QStringLiteral("pin"), orEmpty(context.facts().pin)},
                                {QStringLiteral("sid"), orEmpty(context.facts().aidText())},
                                {QStringLiteral("errorType"), 1},
                                {QStringLiteral("msgID"), QStringLiteral("")},
                                {QStringLiteral("remark"), remark},
                                {QStringLiteral("netType"), context.facts().netWorkType}};
    return launch<HttpInterfaceErr>(context, serverAddress(context.facts(), 0),
                                    QStringLiteral("/client/clientlog/netApiUTF8"), params, std::move(block),
                                    std::move(didFailed));
}

std::shared_ptr<HttpBugLog> HttpBugLog::requestBugLogWith(const RequestContext& context, int code,
                                                          const QString& reason,
                                                          std::function<void()> succecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-上传BUG日志】"));
    // The common parameters come first and the report's own are inserted over them, so on an equal
    // key the value given here wins.
    QVariantMap params = getSpecialParams(context.facts());
    params.insert(QStringLiteral("code"), QString::number(code));
    params.insert(QStringLiteral("reason"), reason);
    // The caller's success callback takes no argument; replyIgnored wraps it into the form launch
    // expects, which passes a reply.
    return launch<HttpBugLog>(context, serverAddress(context.facts(), 0),
                              QStringLiteral("/client/clientlog/bug.action"), params,
                              replyIgnored(std::move(succecc)), std::move(didFailed));
}

std::shared_ptr<HttpSendFeedBack>
HttpSendFeedBack::requestWithContent(const RequestContext& context, const QString& content,
                                     const QString& phone, const QString& links,
                                     std::function<void()> succecc, Failure didFailed) {
    Log::info(QStringLiteral("HTTP-FeedBack "));
    // Link and contact are optional for the user, so they pass through orEmpty; the operation is
    // chosen by the fixed "ptype".
    const QVariantMap params = {{QStringLiteral("ptype"), QStringLiteral("submit_feed_back")},
                                {QStringLiteral("appid"), kAppId},
                                {QStringLiteral("aid"), context.facts().aidText()},
                                {QStringLiteral("pin"), context.facts().pin},
                                {QStringLiteral("client"), QStringLiteral("ios")},
                                {QStringLiteral("title"), QStringLiteral("ios_feedback")},
                                {QStringLiteral("content"), content},
                                {QStringLiteral("outlink"), orEmpty(links)},
                                {QStringLiteral("contact"), orEmpty(phone)}};
    return launch<HttpSendFeedBack>(context, serverAddress(context.facts(), 0),
                                    QStringLiteral("/mobile/log/api"), params,
                                    replyIgnored(std::move(succecc)), std::move(didFailed));
}

// Writes indented JSON and then strips the line breaks. That cannot damage a value, because JSON
// writes a line break inside a string as an escape and never as the raw byte. The indentation
// spaces stay: an object with "a" set to 1 becomes {    "a": 1}. Other values, such as a number or
// a string, give a null text.
QString HttpLoginTrack::getJSONStr(const QJsonValue& value) {
    QByteArray text;
    if (value.isObject()) {
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    } else if (value.isArray()) {
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    } else {
        Log::info(QStringLiteral("Got an error: %1").arg(QStringLiteral("not a JSON object or array")));
        return QString();
    }
    text.replace('\n', QByteArray()).replace('\r', QByteArray());
    return QString::fromUtf8(text);
}

// Collects the timing of the sign-in as a list of steps under "process", next to facts about
// client and device. The tracker step comes first, then the auth step.
QJsonObject HttpLoginTrack::document(const SessionFacts& facts) {
    const LoginTrackFacts tracker = facts.loginTracker;
    QJsonArray process;
    // The tracker step is listed only if it was begun. If it began but has no end time, it is
    // listed with a "consume" of 0.
    if (tracker.trackerBeginDate.isValid()) {
        process.append(QJsonObject{
            {QStringLiteral("url"), facts.trackerHost},
            {QStringLiteral("consume"), secondsBetween(tracker.trackerBeginDate, tracker.trackerEndDate)},
            {QStringLiteral("type"), QStringLiteral("tracker")}});
    }
    // The auth step is added in every case, so "process" is never empty. With its times unset
    // "consume" is 0, and an empty message is sent as "success", whatever the value of "code".
    process.append(QJsonObject{
        {QStringLiteral("url"), orEmpty(tracker.authUrl)},
        {QStringLiteral("consume"), secondsBetween(tracker.authBeginDate, tracker.authEndDate)},
        {QStringLiteral("type"), QStringLiteral("auth")},
        {QStringLiteral("port"), QStringLiteral("0")},
        {QStringLiteral("code"), tracker.authCode},
        {QStringLiteral("msg"), tracker.authMsg.isEmpty() ? QStringLiteral("success") : tracker.authMsg}});
    return QJsonObject{{QStringLiteral("ptype"), QStringLiteral("login_time_consuming")},
                       {QStringLiteral("appid"), kAppId},
                       {QStringLiteral("pin"), orEmpty(facts.pin)},
                       {QStringLiteral("client"), QStringLiteral("ios")},
                       {QStringLiteral("version"), facts.version},
                       {QStringLiteral("os"), QSysInfo::productType()},
                       {QStringLiteral("screen"), screenResolution()},
                       {QStringLiteral("model"), QStringLiteral("IOS")},
                       {QStringLiteral("network"), facts.netWorkType},
                       {QStringLiteral("process"), process}};
}

// Posts the document as a raw JSON body, which is why it fills an HttpRequest itself instead of
// passing a parameter map to launch. Nobody is called back, so a caller cannot learn whether the
// report arrived.
void HttpLoginTrack::report(const RequestContext& context) {
    Log::info(QStringLiteral("[HTTP-Get_Plugin]"));
    const SessionFacts& facts = context.facts();
    const QString body = getJSONStr(document(facts));
    if (body.isEmpty()) {
        return;
    }
    HttpRequest request;
    request.baseUrl = RequestBase::serverAddress(facts, 0);
    request.path = QStringLiteral("/log/json/api");
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json;charset=UTF-8"}};
    request.body = body.toUtf8();
    RequestBase::startFor(context, std::move(request), [](const HttpResponse& response) {
        Log::info(QStringLiteral("response:%1 %2").arg(response.status).arg(response.url.toString()));
        // The branch depends on the transfer and the body, not on the status: a 500 reply with a
        // body is logged as "HTML", and only an empty body logs "ok".
        if (!response.transportOk()) {
            Log::info(QStringLiteral("Error happened = %1").arg(response.error));
        } else if (!response.body.isEmpty()) {
            Log::info(QStringLiteral("HTML = %1").arg(QString::fromUtf8(response.body)));
        } else {
            Log::info(QStringLiteral("ok"));
        }
    });
}

std::optional<QString> HttpRequestClientDomainList::locateUrl(const QString& host, const QString& pin,
                                                              const QString& clientVer) {
    if (host.isEmpty()) {
        return std::nullopt;
    }
    // The four values go into a single arg call, which replaces all markers in one pass. Chained
    // calls would search the text already filled in, and an encoded part such as "%3D" would be
    // taken for marker 3. The host is used as written, with nothing put in front of it.
    return QStringLiteral("%1/locate?aesEncryptUid=%2&clientVer=%3&clientType=%4")
        .arg(host, QwShopProtocolUtils::createTrackerPin(pin),
             NSString_Extensions::URLEncodedString(clientVer), QStringLiteral("mvk_ios"));
}

// Waits up to 30 s. Each path through the handler calls the completion once, without testing it,
// so it must not be empty.
void HttpRequestClientDomainList::requestClientDomainListWithPin(
    const RequestContext& context, const QString& pin, const QString& clientVer,
    std::function<void(const std::optional<QJsonValue>&)> completion) {
    fetchLocate(context, pin, clientVer, 30000,
                [completion = std::move(completion)](const QString& url, const HttpResponse& response) {
                    if (!response.transportOk()) {
                        // Only a transfer error is reported; a reply that does not parse just
                        // gives nothing. Address and error are filled in together because the
                        // address may itself contain percent signs.
                        ErrorReporter::report(QStringLiteral("tracker"), QStringLiteral("http"),
                                              QStringLiteral("0"),
                                              QStringLiteral("url:%1  error:%2").arg(url, response.error));
                        completion(std::nullopt);
                        return;
                    }
                    // The status is not judged: whatever body came back is read.
                    const QString text =
                        NSString_Extensions::stringWithUTF8FormatData(response.body).value_or(QString());
                    Log::info(QStringLiteral("tracker return:%1").arg(text));
                    // Bytes that could not be read as text have become an empty text by now, which
                    // parses to a null document and ends in the last branch below. An empty object
                    // or array still counts as a reply, so callers must check the content
                    // themselves.
                    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
                    if (document.isObject()) {
                        completion(QJsonValue(document.object()));
                    } else if (document.isArray()) {
                        completion(QJsonValue(document.array()));
                    } else {
                        completion(std::nullopt);
                    }
                });
}

// Unlike the domain list call, a transfer error is not sent to ErrorReporter here. The completion
// is called untested and must be set.
void HttpRequestClientRoute::requestClientRouteWithPin(
    const RequestContext& context, const QString& pin, const QString& clientVer,
    std::function<void(const std::optional<QString>&)> completion) {
    fetchLocate(context, pin, clientVer, 5000,
                [completion = std::move(completion)](const QString&, const HttpResponse& response) {
                    if (!response.transportOk()) {
                        completion(std::nullopt);
                        return;
                    }
                    // The status is not looked at, so the text of an error page is handed on like
                    // any other. If the bytes give no text, the completion gets nothing, the same
                    // as after a transfer error.
                    const std::optional<QString> text =
                        NSString_Extensions::stringWithUTF8FormatData(response.body);
                    Log::info(QStringLiteral("tracker return:%1").arg(text.value_or(QString())));
                    completion(text);
                });
}

std::shared_ptr<HttpLoginLog> HttpLoginLog::requestLoginLog(const RequestContext& context,
                                                            std::function<void()> success,
                                                            Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-上传登录日志】"));
    // The session's own values are inserted after the common ones and replace any with the same
    // key.
    QVariantMap params = getSpecialParams(context.facts());
    params.insert(QStringLiteral("os"), QStringLiteral("IOS"));
    params.insert(QStringLiteral("pin"), context.facts().pin);
    params.insert(QStringLiteral("sid"), context.facts().aidText());
    params.insert(QStringLiteral("version"), context.facts().version);
    params.insert(QStringLiteral("clienttype"), QStringLiteral("mvk_ios"));
    // Both callbacks are wrapped in lambdas that test them first, so launch gets something
    // callable even when the caller passed empty ones. The reply itself is dropped.
    return launch<HttpLoginLog>(
        context, serverAddress(context.facts(), 0), QStringLiteral("/client/clientlog/login.action"), params,
        [success = std::move(success)](const QJsonValue&) {
            if (success) {
                success();
            }
        },
        [didFailed = std::move(didFailed)](const std::optional<RequestError>& error) {
            if (didFailed) {
                didFailed(error);
            }
        });
}

std::shared_ptr<HttpGetAppVer> HttpGetAppVer::requestWithUID(const RequestContext& context, const QString&,
                                                             Success finish, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-取得升级信息】"));
    // Starts from the common parameters and adds three fixed ones, so neither the user id nor the
    // version from the facts is added here.
    QVariantMap params = getSpecialParams(context.facts());
    params.insert(QStringLiteral("clientVersion"), QStringLiteral("u_info"));
    params.insert(QStringLiteral("clientType"), QStringLiteral("ios"));
    params.insert(QStringLiteral("requestType"), QStringLiteral("manual"));
    // Kind 7 has no address: the request fails at once.
    return launch<HttpGetAppVer>(context, serverAddress(context.facts(), 7),
                                 QStringLiteral("/clientApi/checkVersion2.action"), params,
                                 replyField(QStringLiteral("body"), std::move(finish)), std::move(didFailed));
}
