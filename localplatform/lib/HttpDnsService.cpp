#include "HttpDnsService.h"

#include "HttpServices.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

HttpDnsService::HttpDnsService(HttpServices& services) {
    services.server().route(QStringLiteral("/d"), [this](const QHttpServerRequest& request) {
        const QString dn = QUrlQuery(request.url()).queryItemValue(QStringLiteral("dn"), QUrl::FullyDecoded);
        const QStringList asked = dn.split(u',', Qt::SkipEmptyParts);
        received_.append({asked, request.value("Host"), request.value("hdns")});
        if (rawReply_) {
            return QHttpServerResponse("application/json", *rawReply_);
        }
        QJsonArray answer;
        for (const QString& host : asked) {
            if (const auto it = hosts_.constFind(host); it != hosts_.constEnd()) {
                answer.append(QJsonObject{{QStringLiteral("host"), host},
                                          {QStringLiteral("ip"), it->ip},
                                          {QStringLiteral("ttl"), it->ttl}});
            }
        }
        return QHttpServerResponse("application/json", QJsonDocument(answer).toJson(QJsonDocument::Compact));
    });
}

void HttpDnsService::setHost(const QString& host, const QString& ip, int ttl) {
    hosts_.insert(host, {ip, ttl});
}

void HttpDnsService::setRawReply(std::optional<QByteArray> body) {
    rawReply_ = std::move(body);
}
