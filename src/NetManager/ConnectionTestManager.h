#pragma once

#include "NetManager/ConnectionManager.h"

// The test environment: plain-HTTP services and one fixed message server.
class ConnectionTestManager : public ConnectionManager {
public:
    QString getLoginTokenSer() const override;
    std::optional<QString> getTrackerHost() const override;
    std::optional<QString> getValideUrlHost() const override;
    std::optional<QString> getTcpDomain(const ServerList& nextListed) const override;
    std::optional<QString> getHttpDomainUrl(qint64 kind) const override;
    std::optional<QString> getRealNameIdentifyUrl() const override;
};
