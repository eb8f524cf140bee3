/*
 * Runs one GET exchange from its start to a single callback, or to none when it is cancelled.
 * startRequest builds the query from the parameters and passes the exchange to startTied, which
 * binds it to the end of a session. The answer comes back to complete, which parses it, lets the
 * virtual success test judge it and calls success or failure. Base address, parameters and scope
 * must be set before the start, since the exchange is built there. Parameters, replies and
 * addresses go through the masking helpers before they reach the log or a report.
 */
#include "request/JVBaseRequest.h"

#include "Utility/NSDictionary_Extend.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/SessionTie.h"
#include "platform/log/ErrorReporter.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

constexpr qint64 kTimeoutMs = 30000;
// A successful reply is logged up to this many characters, then its length: a
// list of thousands of rows would otherwise cost more to log than to use.
constexpr qsizetype kLoggedReplyChars = 2000;

// Keys whose values are secrets: passwords, SMS codes, tokens and the session id.
bool isSecretParam(const QString& key) {
    // The match is exact and case-sensitive, so a new secret parameter needs its own entry:
    // "loginToken" is listed although "token" is too.
    static const QStringList keys = {
        QStringLiteral("pwd"),       QStringLiteral("code"), QStringLiteral("token"),
        QStringLiteral("_token_"),   QStringLiteral("a"),    QStringLiteral("aid"),
        QStringLiteral("clientsid"), QStringLiteral("sid"),  QStringLiteral("loginToken")};
    return keys.contains(key);
}

// In replies "code" is the result code, not a secret.
bool isSecretReplyKey(const QString& key) {
    return key != u"code" && isSecretParam(key);
}

// Header parameters and case are ignored: "Application/JSON; charset=utf-8" is cut at the
// semicolon, becomes "application/json" and is accepted. An empty header splits into one empty
// part, so first() is valid and the answer is false.
bool isJsonContentType(const QByteArray& contentType) {
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "application/json" || type == "text/json" || type == "text/javascript" ||
           type == "text/html";
}

// Only objects and arrays are printed; the one other value complete stores is null, which gives
// "(null)".
QString describe(const QJsonValue& value) {
    if (value.isObject()) {
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    if (value.isArray()) {
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    }
    return QStringLiteral("(null)");
}

QString describeBounded(const QJsonValue& value) {
    const QString text = describe(value);
    if (text.size() <= kLoggedReplyChars) {
        return text;
    }
    // A reply of 5000 characters is logged as its first 2000, followed by "... (5000 characters)".
    return QStringLiteral("%1... (%2 characters)").arg(text.left(kLoggedReplyChars)).arg(text.size());
}

QString describe(const QVariantMap& params) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(params)).toJson(QJsonDocument::Compact));
}

} // namespace

// The last test is needed in Qt 6, where a QVariant holding a null QString does not itself count
// as null.
bool JVBaseRequest::isMissing(const QVariant& value) {
    return !value.isValid() || value.isNull() ||
           (value.typeId() == QMetaType::QString && value.toString().isNull());
}

JVBaseRequest::JVBaseRequest(QString className)
    : className_(std::move(className)), http_(HttpClient::shared()) {}

bool JVBaseRequest::isResponseSuccess(int status, const QJsonValue&) const {
    return status >= 200 && status <= 299;
}

QList<std::pair<QString, QString>> JVBaseRequest::queryPairs(const QVariantMap& params) {
    QList<std::pair<QString, QString>> pairs;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (!isMissing(it.value())) {
            pairs.append({it.key(), it.value().toString()});
        }
    }
    return pairs;
}

QVariantMap JVBaseRequest::maskedParams(const QVariantMap& params) {
    QVariantMap masked = params;
    for (auto it = masked.begin(); it != masked.end(); ++it) {
        if (isSecretParam(it.key()) && !isMissing(it.value())) {
            it.value() = Log::mask(it.value().toString());
        }
    }
    return masked;
}

// Recursion finds secrets at any depth: {"code":"1","body":[{"token":"x"}]} keeps "code" and masks
// the "token" text. Objects and arrays are rebuilt as copies, so the stored reply handed to the
// callback keeps its real values.
QJsonValue JVBaseRequest::maskedJson(const QJsonValue& value) {
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            it.value() = isSecretReplyKey(it.key()) && it.value().isString()
                             ? QJsonValue(Log::mask(it.value().toString()))
                             : maskedJson(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& item : value.toArray()) {
            array.append(maskedJson(item));
        }
        return array;
    }
    return value;
}

QString JVBaseRequest::maskedUrl(const QUrl& url) {
    QUrlQuery query(url);
    if (query.isEmpty()) {
        return url.toString();
    }
    QUrlQuery masked;
    // Items are read decoded, so the mask works on the real text and not on percent escapes.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        masked.addQueryItem(key, isSecretParam(key) ? Log::mask(value) : value);
    }
    QUrl copy = url;
    copy.setQuery(masked);
    return copy.toString();
}

void JVBaseRequest::startRequest(Success success, Failure failure) {
    startDate_ = Clock::instance().now();
    HttpRequest request;
    request.baseUrl = jvBaseUrl_;
    request.path = requestPath();
    request.query = queryPairs(paramDic_);
    request.timeoutMs = kTimeoutMs;
    // Set before the start, so that a cancel before any answer can still log an address.
    responseUrl_ = request.url();
    // The completion holds a shared pointer to this object, which keeps it alive while the
    // exchange runs even if the caller drops its own pointer. The object must therefore already be
    // owned by a shared_ptr, or shared_from_this throws.
    clientId_ = startTied(
        http_, scope_, std::move(request),
        [self = shared_from_this(), success = std::move(success), failure = std::move(failure)](
            const HttpResponse& response) { self->complete(response, success, failure); },
        [weak = weak_from_this()] {
            // The stop callback holds only a weak pointer, so it does not prolong the request's
            // life; if the object is gone, nothing is logged.
            if (auto request = weak.lock()) {
                request->logCancel();
            }
        });
}

HttpClient::Id JVBaseRequest::startTied(HttpClient& http, std::shared_ptr<SessionScope> scope,
                                        HttpRequest request, HttpClient::Completion completion,
                                        std::function<void()> stopped) {
    const auto tie = std::make_shared<SessionTie>(std::move(scope));
    const HttpClient::Id id = http.start(
        std::move(request), [tie, completion = std::move(completion)](const HttpResponse& response) {
            if (tie->release()) {
                completion(response);
            }
        });
    // Registered only after the start, because cancelling needs the id that start returns. The
    // client is captured by reference and so must outlive the tie.
    tie->stopWith([&http, id, stopped = std::move(stopped)] {
        http.cancel(id);
        if (stopped) {
            stopped();
        }
    });
    return id;
}

QUrl JVBaseRequest::responseURL() const {
    return responseUrl_;
}

void JVBaseRequest::cancel() {
    logCancel();
    http_.cancel(clientId_);
}

void JVBaseRequest::logCancel() const {
    // A request cancelled before it was started has no start time and logs zero; 1500 ms is logged
    // as 1.500000.
    const double seconds = startDate_.isValid() ? startDate_.msecsTo(Clock::instance().now()) / 1000.0 : 0.0;
    Log::info(QStringLiteral("【cancel request:%1】\n 【url:%2】\n\n 【time:%3】")
                  .arg(className_, maskedUrl(responseURL()))
                  .arg(seconds, 0, 'f', 6));
}

// Builds the address anew from the parameters, because after an answer responseUrl_ may hold the
// address the reply came from.
QString JVBaseRequest::requestDescription() const {
    HttpRequest request;
    request.baseUrl = jvBaseUrl_;
    request.path = requestPath();
    request.query = queryPairs(paramDic_);
    return QStringLiteral("%1 GET %2").arg(className_, maskedUrl(request.url()));
}

QString JVBaseRequest::responseDescription(const HttpResponse& response) const {
    if (!response.transportOk()) {
        return QStringLiteral("(no reply: %1)").arg(response.error);
    }
    return QStringLiteral("%1 %2 %3")
        .arg(response.status)
        .arg(maskedUrl(response.url), QString::fromLatin1(response.header("Content-Type")));
}

// Judges the exchange in three steps: transport and status, then content type and JSON, then
// isResponseSuccess. Falling short in one of them leads to the failure part at the end.
void JVBaseRequest::complete(const HttpResponse& response, const Success& success, const Failure& failure) {
    if (response.url.isValid()) {
        responseUrl_ = response.url;
    }
    responseObj_ = QJsonValue();
    bool transferred = response.transportOk() && response.isSuccessStatus();
    // An empty or blank body is no error at this point: the reply stays null and the virtual test
    // decides. The rule in this class accepts it, while the one in RequestBase wants an object and
    // rejects it.
    if (transferred && !response.body.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
        // Both conditions must hold: well-formed JSON sent as text/plain still fails, and its
        // reply stays null.
        transferred =
            isJsonContentType(response.header("Content-Type")) && error.error == QJsonParseError::NoError;
        if (transferred) {
            responseObj_ = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        }
    }

    if (transferred && isResponseSuccess(response.status, responseObj_)) {
        // A request is made for nearly every goods link or card message: a short line by default, the
        // whole exchange (up to a kilobyte or more each) only when debugging.
        Log::info(QStringLiteral("request:%1 %2 (%3 bytes)")
                      .arg(className_)
                      .arg(response.status)
                      .arg(response.body.size()));
        // The level is checked first so that masking and serialising the reply cost nothing when
        // debugging is off.
        if (LogLevel::enabled(LogLevel::Debug)) {
            LogLevel::debug(QStringLiteral("request:%1").arg(requestDescription()));
            LogLevel::debug(QStringLiteral("response:%1").arg(responseDescription(response)));
            LogLevel::debug(QStringLiteral("responseObj:%1").arg(describeBounded(maskedJson(responseObj_))));
        }
        success(getRawData());
        return;
    }

    // Unlike the debug line, this text carries the whole masked reply without a length limit.
    const QString text =
        QStringLiteral("request:%1 \n").arg(requestDescription()) + QString(29, u' ') +
        QStringLiteral("param:%1 \n").arg(describe(maskedParams(paramDic_))) + QString(32, u' ') +
        QStringLiteral("response:%1 \n").arg(responseDescription(response)) + QString(29, u' ') +
        QStringLiteral("responseObj:%1\n").arg(describe(maskedJson(responseObj_)));
    Log::info(QStringLiteral("Http Error:%1").arg(text));
    if (!igoreReport_) {
        ErrorReporter::report(className_, QStringLiteral("GET"), QStringLiteral("httpError"), text);
    }
    // Stays empty unless the reply has a code above 1, so failure callbacks must cope with no
    // error. With "1" as the success code in RequestBase, a status 200 reply with code 3 is passed
    // on as error 3 with its "msg", while code 0 also fails but brings no error.
    std::optional<RequestError> error;
    const QJsonValue reply = getRawData();
    const qint64 code = getIntegerElementForKey(reply.toObject(), QStringLiteral("code"));
    if (code > 1) {
        error = RequestError{QStringLiteral("qw"), code,
                             getStringElementForKey(reply.toObject(), QStringLiteral("msg"))};
    }
    failure(error);
}
