#pragma once

#include "protocol/SessionFacts.h"
#include "request/JVBaseRequest.h"
#include "request/RequestContext.h"

#include <functional>
#include <memory>

// The base of every endpoint class: the path, the start operation, the
// session parameters and the default success rule (status 2xx, a JSON object,
// its "code" read as text equal to correctServerCode()). Each request is made
// for one session: it is handed that session's context, whose facts (who signed
// in, the session id, the service addresses) are all it reads of a session and
// whose scope cancels it when that session ends.
class RequestBase : public JVBaseRequest {
public:
    // Stores the path and the parameters and starts the request.
    void setupRequesterWithMethod(const QString& path, const QVariantMap& params, Success success,
                                  Failure failure);
    QString methodUrl() const { return methodUrl_; }
    void setMethodUrl(const QString& path) { methodUrl_ = path; }

    // "clientPin" (the agent's pin, absent when nobody is signed in), "a" and "clientsid" (the session id).
    static QVariantMap getSpecialParams(const SessionFacts& facts);
    // The session's base address of a service kind; a null text when there is none.
    static QString serverAddress(const SessionFacts& facts, int kind);
    // The text's UTF-8 bytes percent-encoded, keeping only ASCII letters, digits, "-", "." and "_";
    // a null text stays null (and so is not sent).
    static QString urlEncoded(const QString& text);
    // Starts a plain exchange (one whose reply is not an endpoint's JSON) for the context's session: it is
    // cancelled, and its completion never runs, when that session ends. Any thread.
    static void startFor(const RequestContext& context, HttpRequest request,
                         std::function<void(const HttpResponse&)> completion);

protected:
    using JVBaseRequest::JVBaseRequest;

    // Creates an endpoint request of type T for the context's session, sets its base address and starts it.
    template <class T>
    static std::shared_ptr<T> launch(const RequestContext& context, const QString& baseUrl,
                                     const QString& path, const QVariantMap& params, Success success,
                                     Failure failure) {
        auto request = std::make_shared<T>();
        request->setScope(context.scope());
        request->setJvBaseUrl(baseUrl);
        request->setupRequesterWithMethod(path, params, std::move(success), std::move(failure));
        return request;
    }
    // A success callback that hands the caller one field of the reply object.
    static Success replyField(const QString& key, Success success);
    // A success callback that tells the caller only that it succeeded.
    static Success replyIgnored(std::function<void()> success);
    QString requestPath() const override { return methodUrl_; }
    bool isResponseSuccess(int status, const QJsonValue& reply) const override;

private:
    QString methodUrl_;
};
