#pragma once

#include "request/RequestBase.h"

#include <QJsonValue>

#include <functional>
#include <optional>

// The requests that serve the session itself: the login token, the server
// list, the login timing report, the crash log, the interface-error report,
// the feedback, the login log and the version check.

// The login token that every sign-in fetches; succeeds on the reply's "returnCode".
class HttpLoginToken : public RequestBase {
public:
    HttpLoginToken() : RequestBase(QStringLiteral("HttpLoginToken")) {}
    static std::shared_ptr<HttpLoginToken> requestWithPin(const RequestContext& context, const QString& pin,
                                                          Success block, Failure didFailed);

protected:
    bool isResponseSuccess(int status, const QJsonValue& reply) const override;
};

// One interface-error report; its own failure is never reported again.
class HttpInterfaceErr : public RequestBase {
public:
    HttpInterfaceErr() : RequestBase(QStringLiteral("HttpInterfaceErr")) { setIgoreReport(true); }
    static std::shared_ptr<HttpInterfaceErr> requestError(const RequestContext& context, const QString& api,
                                                          const QString& type, const QString& errorType,
                                                          const QString& remark, Success block,
                                                          Failure didFailed);
};

class HttpBugLog : public RequestBase {
public:
    HttpBugLog() : RequestBase(QStringLiteral("HttpBugLog")) {}
    static std::shared_ptr<HttpBugLog> requestBugLogWith(const RequestContext& context, int code,
                                                         const QString& reason, std::function<void()> succecc,
                                                         Failure didFailed);
};

class HttpSendFeedBack : public RequestBase {
public:
    HttpSendFeedBack() : RequestBase(QStringLiteral("HttpSendFeedBack")) {}
    static std::shared_ptr<HttpSendFeedBack>
    requestWithContent(const RequestContext& context, const QString& content, const QString& phone,
                       const QString& links, std::function<void()> succecc, Failure didFailed);
};

// The login timing report: a JSON document posted to the log service; the outcome is only logged.
class HttpLoginTrack {
public:
    static void report(const RequestContext& context);
    // The value written as JSON on one line; the empty text when it is neither object nor array.
    static QString getJSONStr(const QJsonValue& value);
    // The report document for the session with those facts.
    static QJsonObject document(const SessionFacts& facts);
};

// The message-server list from the server-locate service. Calls back on the
// main thread with the parsed reply, or with nothing after a transfer error or
// a reply that is not JSON.
class HttpRequestClientDomainList {
public:
    // The server-locate address on that host for the pin (sent enciphered) and client version;
    // nothing without a host.
    static std::optional<QString> locateUrl(const QString& host, const QString& pin,
                                            const QString& clientVer);
    static void
    requestClientDomainListWithPin(const RequestContext& context, const QString& pin,
                                   const QString& clientVer,
                                   std::function<void(const std::optional<QJsonValue>&)> completion);
};

// The same locate request with a 5 s time-out, handing back the reply text unparsed.
class HttpRequestClientRoute {
public:
    static void requestClientRouteWithPin(const RequestContext& context, const QString& pin,
                                          const QString& clientVer,
                                          std::function<void(const std::optional<QString>&)> completion);
};

class HttpLoginLog : public RequestBase {
public:
    HttpLoginLog() : RequestBase(QStringLiteral("HttpLoginLog")) {}
    // Either callback may be empty.
    static std::shared_ptr<HttpLoginLog> requestLoginLog(const RequestContext& context,
                                                         std::function<void()> success, Failure didFailed);
};

class HttpGetAppVer : public RequestBase {
public:
    HttpGetAppVer() : RequestBase(QStringLiteral("HttpGetAppVer")) {}
    // The user id is not sent; the finish callback receives the reply's "body".
    static std::shared_ptr<HttpGetAppVer> requestWithUID(const RequestContext& context, const QString& uid,
                                                         Success finish, Failure didFailed);
};
