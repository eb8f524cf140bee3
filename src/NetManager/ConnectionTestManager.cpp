#include "NetManager/ConnectionTestManager.h"

QString ConnectionTestManager::getLoginTokenSer() const {
    return Endpoints::current().test.loginToken;
}

std::optional<QString> ConnectionTestManager::getTrackerHost() const {
    return Endpoints::current().test.locate;
}

std::optional<QString> ConnectionTestManager::getValideUrlHost() const {
    return Endpoints::current().test.jump;
}

std::optional<QString> ConnectionTestManager::getTcpDomain(const ServerList&) const {
    return Endpoints::current().test.messageServer;
}

std::optional<QString> ConnectionTestManager::getHttpDomainUrl(qint64 kind) const {
    const Endpoints e = Endpoints::current();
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

std::optional<QString> ConnectionTestManager::getRealNameIdentifyUrl() const {
    return Endpoints::current().test.plugin + QStringLiteral("/app/identify");
}
