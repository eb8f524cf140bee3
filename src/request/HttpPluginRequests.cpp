#include "request/HttpPluginRequests.h"

#include "Utility/NSString_Extensions.h"
#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"
#include "request/RequestBase.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kAppId = QStringLiteral("vu.ruvozi");

} // namespace

std::shared_ptr<HttpGetPlugin> HttpGetPlugin::requestWithSuccecc(const RequestContext& context,
                                                                 Success succecc, Failure didFailed) {
    Log::info(QStringLiteral("[HTTP-Get_Plugin]"));
    const QVariantMap params = {{QStringLiteral("pin"), context.facts().pin},
                                {QStringLiteral("appid"), kAppId},
                                {QStringLiteral("aid"), context.facts().aidText()},
                                {QStringLiteral("clientType"), QStringLiteral("ios")}};
    return launch<HttpGetPlugin>(context, serverAddress(context.facts(), 6),
                                 QStringLiteral("/pluginapi/getList"), params, std::move(succecc),
                                 std::move(didFailed));
}

QString HttpPluginData::realUrl(const SessionFacts& facts, const QString& url, const QString& param) {
    QUrl address(url);
    // The plugin's own query stays, and the agent's pairs follow it. A pair the request writes is its own
    // alone: one of that name in the address goes, so that the service reads the agent's pin (and this
    // session, these arguments) whichever of two pins it would take.
    QUrlQuery query(address);
    const auto put = [&query](const QString& key, const QString& value) {
        query.removeAllQueryItems(key);
        query.addQueryItem(key, value);
    };
    const QString pin = facts.pin;
    if (!pin.isNull()) {
        put(QStringLiteral("pin"), NSString_Extensions::UrlUtf8(pin));
    }
    put(QStringLiteral("appid"), kAppId);
    // The session id and the plugin's arguments are encoded so they cannot change the address.
    put(QStringLiteral("aid"), RequestBase::urlEncoded(facts.aidText()));
    if (!param.isNull()) {
        put(QStringLiteral("types"), RequestBase::urlEncoded(param));
    }
    address.setQuery(query);
    return address.toString(QUrl::FullyEncoded);
}

void HttpPluginData::requestWithUrl(const RequestContext& context, const QString& url, const QString& param,
                                    std::function<void(const QString&)> didSuccecc,
                                    std::function<void()> didFailed) {
    Log::info(QStringLiteral("[HTTP-Get_Plugin]"));
    HttpRequest request;
    request.path = realUrl(context.facts(), url, param);
    request.maxBytes = kMaxReplyBytes;
    // The address is the plugin list's: it, and every address it redirects to, is fetched only where
    // an address from outside may be (not a service of this machine or its network the endpoints do
    // not name).
    request.fromOutside = true;
    Log::info(QStringLiteral("realUrlStr:%1").arg(JVBaseRequest::maskedUrl(request.url())));
    RequestBase::startFor(
        context, std::move(request),
        [didSuccecc = std::move(didSuccecc), didFailed = std::move(didFailed)](const HttpResponse& response) {
            Log::info(QStringLiteral("response:%1 %2")
                          .arg(response.status)
                          .arg(JVBaseRequest::maskedUrl(response.url)));
            // The status is not judged: any reply with a body is the value.
            if (response.transportOk() && !response.body.isEmpty()) {
                if (didSuccecc) {
                    didSuccecc(QString::fromUtf8(response.body));
                }
                return;
            }
            Log::info(response.transportOk() ? QStringLiteral("ok")
                                             : QStringLiteral("Error happened = %1").arg(response.error));
            if (didFailed) {
                didFailed();
            }
        });
}
