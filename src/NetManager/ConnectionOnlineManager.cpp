#include "NetManager/ConnectionOnlineManager.h"

QString ConnectionOnlineManager::getLoginTokenSer() const {
    return Endpoints::current().online.app;
}

std::optional<QString> ConnectionOnlineManager::getTrackerHost() const {
    return Endpoints::current().online.locate;
}

std::optional<QString> ConnectionOnlineManager::getValideUrlHost() const {
    return Endpoints::current().online.account;
}

std::optional<QString> ConnectionOnlineManager::getTcpDomain(const ServerList& nextListed) const {
    return nextListed ? nextListed() : std::nullopt;
}

std::optional<QString> ConnectionOnlineManager::getHttpDomainUrl(qint64 kind) const {
    const Endpoints::Online e = Endpoints::current().online;
    switch (kind) {
    case 0:
        return e.report;
    case 1:
        return e.goods;
    case 2:
        return e.log;
    case 3:
        return e.account;
    case 4:
    case 6:
        return e.plugin;
    case 5:
        return e.app;
    default:
        return std::nullopt;
    }
}

std::optional<QString> ConnectionOnlineManager::getRealNameIdentifyUrl() const {
    return Endpoints::current().online.plugin + QStringLiteral("/app/identify");
}
