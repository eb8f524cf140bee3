/*
 * Picks the test addresses out of the table copy that the caller passes in, keeping nothing
 * between calls. An unknown service kind has no address, while the other questions are always
 * answered from the table.
 */
#include "NetManager/ConnectionTestManager.h"

QString ConnectionTestManager::loginTokenSer(const Endpoints& endpoints) const {
    return endpoints.test.loginToken;
}

std::optional<QString> ConnectionTestManager::trackerHost(const Endpoints& endpoints) const {
    return endpoints.test.locate;
}

std::optional<QString> ConnectionTestManager::valideUrlHost(const Endpoints& endpoints) const {
    return endpoints.test.jump;
}

// The server list is never asked, so repeated calls with the same table give the same server.
std::optional<QString> ConnectionTestManager::tcpDomain(const Endpoints& endpoints, const ServerList&) const {
    return endpoints.test.messageServer;
}

// Takes the whole table and not just its test half, because kind 2 reads the online log address.
std::optional<QString> ConnectionTestManager::httpDomainUrl(const Endpoints& e, qint64 kind) const {
    switch (kind) {
    case 0:
        return e.test.report;
    case 1:
        return e.test.goods;
    case 2:
        return e.online.log;
    case 3:
        return e.test.account;
    case 4:
    case 6:
        return e.test.plugin;
    case 5:
        return e.test.app;
    default:
        return std::nullopt;
    }
}

std::optional<QString> ConnectionTestManager::realNameIdentifyUrl(const Endpoints& endpoints) const {
    return endpoints.test.plugin + QStringLiteral("/app/identify");
}
