/*
 * Picks the production addresses out of the table copy that the caller passes in, so several picks
 * from one copy agree with each other. The message server is the exception: it comes from the
 * server list's callback and not from the table.
 */
#include "NetManager/ConnectionOnlineManager.h"

QString ConnectionOnlineManager::loginTokenSer(const Endpoints& endpoints) const {
    return endpoints.online.app;
}

std::optional<QString> ConnectionOnlineManager::trackerHost(const Endpoints& endpoints) const {
    return endpoints.online.locate;
}

std::optional<QString> ConnectionOnlineManager::valideUrlHost(const Endpoints& endpoints) const {
    return endpoints.online.account;
}

// An empty callback is tested first because calling one throws; the answer is then no server.
std::optional<QString> ConnectionOnlineManager::tcpDomain(const Endpoints&,
                                                          const ServerList& nextListed) const {
    return nextListed ? nextListed() : std::nullopt;
}

std::optional<QString> ConnectionOnlineManager::httpDomainUrl(const Endpoints& endpoints, qint64 kind) const {
    const Endpoints::Online& e = endpoints.online;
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

// Base addresses carry no trailing slash, so the appended path brings the only one between host
// and path.
std::optional<QString> ConnectionOnlineManager::realNameIdentifyUrl(const Endpoints& endpoints) const {
    return endpoints.online.plugin + QStringLiteral("/app/identify");
}
