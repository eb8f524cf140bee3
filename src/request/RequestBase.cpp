/*
 * Adds a path, session parameters and a stricter success rule to the plain GET exchange. launch
 * sets scope and base address, then setupRequesterWithMethod stores the rest and starts; the
 * answer passes isResponseSuccess before a callback runs. Two helpers wrap success callbacks to
 * pass on one field or a bare signal.
 */
#include "request/RequestBase.h"

#include "Utility/NSDictionary_Extend.h"
#include "Utility/NSString_Extensions.h"
#include "platform/net/HttpClient.h"

#include <QJsonObject>

void RequestBase::setupRequesterWithMethod(const QString& path, const QVariantMap& params, Success success,
                                           Failure failure) {
    // Parameters and path are stored before the start, because startRequest reads both while
    // building the address.
    setParamDic(params);
    methodUrl_ = path;
    startRequest(std::move(success), std::move(failure));
}

QVariantMap RequestBase::getSpecialParams(const SessionFacts& facts) {
    const QString aid = facts.aidText();
    return {{QStringLiteral("clientPin"), facts.pin},
            {QStringLiteral("a"), aid},
            {QStringLiteral("clientsid"), aid}};
}

QString RequestBase::serverAddress(const SessionFacts& facts, int kind) {
    return facts.httpServerIp(kind).value_or(QString());
}

bool RequestBase::isResponseSuccess(int status, const QJsonValue& reply) const {
    // An empty body or a JSON array fails even with status 200, since neither is an object.
    return status >= 200 && status <= 299 && reply.isObject() &&
           getStringElementForKey(reply.toObject(), QStringLiteral("code")) == correctServerCode();
}

QString RequestBase::urlEncoded(const QString& text) {
    if (text.isNull()) {
        return QString();
    }
    return NSString_Extensions::URLEncodedString(text);
}

JVBaseRequest::Success RequestBase::replyField(const QString& key, Success success) {
    return [key, success = std::move(success)](const QJsonValue& reply) {
        // When the key is absent the caller receives an undefined QJsonValue.
        success(reply.toObject().value(key));
    };
}

JVBaseRequest::Success RequestBase::replyIgnored(std::function<void()> success) {
    return [success = std::move(success)](const QJsonValue&) { success(); };
}

void RequestBase::startFor(const RequestContext& context, HttpRequest request,
                           std::function<void(const HttpResponse&)> completion) {
    startTied(HttpClient::shared(), context.scope(), std::move(request), std::move(completion));
}
