/*
 * Declares the test environment's picks as protected overrides, so outside callers reach them
 * through the public methods of ConnectionManager, which supply the address table. It adds no
 * fields, so an instance carries no state of its own.
 */
#pragma once

#include "NetManager/ConnectionManager.h"

// The test environment: plain-HTTP services and one fixed message server.
class ConnectionTestManager : public ConnectionManager {
protected:
    QString loginTokenSer(const Endpoints& endpoints) const override;
    std::optional<QString> trackerHost(const Endpoints& endpoints) const override;
    std::optional<QString> valideUrlHost(const Endpoints& endpoints) const override;
    std::optional<QString> tcpDomain(const Endpoints& endpoints, const ServerList& nextListed) const override;
    std::optional<QString> httpDomainUrl(const Endpoints& endpoints, qint64 kind) const override;
    std::optional<QString> realNameIdentifyUrl(const Endpoints& endpoints) const override;
};
