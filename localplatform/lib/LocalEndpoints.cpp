#include "LocalEndpoints.h"

#include "HttpServices.h"
#include "ObjectStorage.h"

namespace {

// The services' "host:port", as the hosts of the maker's services are named.
QString hostOf(const HttpServices& services) {
    return QStringLiteral("127.0.0.1:%1").arg(services.port());
}

} // namespace

QJsonObject LocalEndpoints::make(const HttpServices& services, const QString& messageServer) {
    const QString base = services.baseUrl();
    const QString host = hostOf(services);
    QJsonObject online;
    for (const char* kind : {"locate", "report", "goods", "log", "account", "plugin", "app"}) {
        online.insert(QLatin1String(kind), base);
    }
    QJsonObject test;
    for (const char* kind : {"loginToken", "locate", "jump", "report", "goods", "account", "plugin", "app"}) {
        test.insert(QLatin1String(kind), base);
    }
    test.insert(QStringLiteral("messageServer"), messageServer);
    return QJsonObject{
        {QStringLiteral("online"), online},
        {QStringLiteral("test"), test},
        {QStringLiteral("httpDns"), QJsonObject{{QStringLiteral("ip"), host}}},
        {QStringLiteral("hosts"), QJsonObject{{QStringLiteral("pictures"), host},
                                              {QStringLiteral("pictureUpload"), host},
                                              {QStringLiteral("storage"), host},
                                              {QStringLiteral("goodsPage"), QLatin1String(kGoodsPageHost)}}},
    };
}

QJsonObject LocalEndpoints::storageSignIn(const HttpServices& services, const ObjectStorage& storage) {
    return QJsonObject{{QStringLiteral("obxHost"), hostOf(services)},
                       {QStringLiteral("obxAccessKey"), storage.accessKey()},
                       {QStringLiteral("obxSecretKey"), storage.secretKey()}};
}
