#pragma once

#include "platform/net/HttpClient.h"
#include "request/RequestError.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class SessionScope;

// One call to an HTTP back-end service: a GET of the base address plus path
// with the parameters as query, 30 s time-out, no cache. The object keeps
// itself alive while it runs and calls exactly one of its callbacks once, on
// the main thread. A failure is reported to the log-report service unless
// igoreReport is set.
class JVBaseRequest : public std::enable_shared_from_this<JVBaseRequest> {
public:
    using Success = std::function<void(const QJsonValue& reply)>;
    using Failure = std::function<void(const std::optional<RequestError>& error)>;

    virtual ~JVBaseRequest() = default;
    JVBaseRequest(const JVBaseRequest&) = delete;
    JVBaseRequest& operator=(const JVBaseRequest&) = delete;

    // The body "code" that means success ("1" unless an endpoint changes it before starting).
    QString correctServerCode() const { return correctServerCode_; }
    void setCorrectServerCode(const QString& code) { correctServerCode_ = code; }
    QString jvBaseUrl() const { return jvBaseUrl_; }
    void setJvBaseUrl(const QString& url) { jvBaseUrl_ = url; }
    // The parameters; a null text or an invalid value leaves its key out of the query.
    QVariantMap paramDic() const { return paramDic_; }
    void setParamDic(const QVariantMap& params) { paramDic_ = params; }
    bool igoreReport() const { return igoreReport_; }
    void setIgoreReport(bool ignore) { igoreReport_ = ignore; }
    QDateTime startDate() const { return startDate_; }
    const QString& className() const { return className_; }

    // The scope of the session the request is made for: the request is tied to that session's end
    // (SessionTie), which cancels it and drops its answer. Null (the default) for a request that nothing
    // but its answer ends. Set before it starts.
    void setScope(std::shared_ptr<SessionScope> scope) { scope_ = std::move(scope); }

    // Starts the request; both callbacks must be given.
    void startRequest(Success success, Failure failure);
    QString getURL() const { return jvBaseUrl_; }
    // The reply object as a new value; null when there was no JSON reply.
    QJsonValue getRawData() const { return responseObj_; }
    // The address the reply came from, or else the one the request is sent to.
    QUrl responseURL() const;
    // Stops the request; neither callback runs afterwards.
    void cancel();
    // Reads a finished exchange (the reply startRequest got) and calls one of the callbacks.
    void complete(const HttpResponse& response, const Success& success, const Failure& failure);

    // Starts an exchange on the client tied to the end of the scope's session (SessionTie): the completion
    // runs only while that session goes on, and its end cancels the exchange, then runs stopped when one is
    // given. Without a scope nothing but the answer ends it. Any thread.
    static HttpClient::Id startTied(HttpClient& http, std::shared_ptr<SessionScope> scope,
                                    HttpRequest request, HttpClient::Completion completion,
                                    std::function<void()> stopped = {});
    // A parameter that is not sent: no value, or a null text (an empty text is sent).
    static bool isMissing(const QVariant& value);
    // The query pairs as sent: ascending by key, numbers as decimal text, missing values left out.
    static QList<std::pair<QString, QString>> queryPairs(const QVariantMap& params);
    // Copies for log lines and failure reports, with every secret masked.
    static QVariantMap maskedParams(const QVariantMap& params);
    static QJsonValue maskedJson(const QJsonValue& value);
    static QString maskedUrl(const QUrl& url);

protected:
    explicit JVBaseRequest(QString className);

    // The path appended to the base address.
    virtual QString requestPath() const { return QString(); }
    // The success test, given a reply that passed the transfer checks; the
    // default accepts any status 200 to 299.
    virtual bool isResponseSuccess(int status, const QJsonValue& reply) const;

private:
    // The console line of a request stopped before its answer.
    void logCancel() const;
    QString requestDescription() const;
    QString responseDescription(const HttpResponse& response) const;

    const QString className_;
    // The process's HTTP client, taken when the request is made.
    HttpClient& http_;
    QString correctServerCode_ = QStringLiteral("1");
    QString jvBaseUrl_;
    std::shared_ptr<SessionScope> scope_;
    QVariantMap paramDic_;
    bool igoreReport_ = false;
    QDateTime startDate_;
    QJsonValue responseObj_;
    QUrl responseUrl_;
    HttpClient::Id clientId_ = 0;
};
