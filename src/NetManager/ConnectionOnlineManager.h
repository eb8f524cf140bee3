#pragma once

#include "NetManager/ConnectionManager.h"

// The production environment: HTTPS services and the message servers of the server list.
class ConnectionOnlineManager : public ConnectionManager {
public:
    QString getLoginTokenSer() const override;
    std::optional<QString> getTrackerHost() const override;
    std::optional<QString> getValideUrlHost() const override;
    std::optional<QString> getTcpDomain(const ServerList& nextListed) const override;
    std::optional<QString> getHttpDomainUrl(qint64 kind) const override;
    std::optional<QString> getRealNameIdentifyUrl() const override;
};
