#pragma once

#include "NetManager/Endpoints.h"
#include "protocol/SessionFacts.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The endpoint provider of the environment the app runs against: the
// login-token, server-locate and jump services, the message server, the base
// address of every HTTP service kind and the addresses built from them. The
// base class provides no environment; createConnManager() makes the
// production (1) or test (2) provider. The session core writes the
// addresses into the session facts (fillEndpoints()) that the HTTP requests
// read. Providers hold no state and may be used from any thread: each question
// reads the address table (Endpoints) as it is then, once, and the
// environment picks its answer from it.
class ConnectionManager {
public:
    // The settings key that may name an endpoints file, and the command-line option that does.
    static constexpr const char* kEndpointsFileKey = "EndpointsFile";
    static constexpr const char* kEndpointsOption = "--endpoints";

    virtual ~ConnectionManager() = default;

    std::optional<QString> getValideUrlHost() const;
    std::optional<QString> getTrackerHost() const;
    QString getLoginTokenSer() const;
    // The server-locate address for that pin and client version.
    std::optional<QString> getTrackerUrl(const QString& pin, const QString& cVersion) const;
    // The authenticated jump address that opens the target as the agent the facts name.
    std::optional<QString> getUrlValideUrl(const QString& url, const SessionFacts& facts) const;
    // The pin as the locate service expects it: enciphered, upper-case hex; "" for an empty pin.
    static QString getTrakcerPin(const QString& pin);
    // 1: production, 2: test, anything else: none.
    static std::unique_ptr<ConnectionManager> createConnManager(qint64 kind);
    // The base address of a service kind 0-6; none for any other kind.
    std::optional<QString> getHttpDomainUrl(qint64 kind) const;
    std::optional<QString> getRealNameIdentifyUrl() const;
    // The message server to connect to next; nextListed hands out the server list's addresses in turn.
    using ServerList = std::function<std::optional<QString>()>;
    std::optional<QString> getTcpDomain(const ServerList& nextListed) const;
    // Writes this environment's addresses into the facts: every service kind, the
    // login-token service and the server-locate host.
    void fillEndpoints(SessionFacts& facts) const;

    // The endpoints file named by the command line (kEndpointsOption <path>)
    // or else by the settings; "" when neither names one.
    static QString configuredEndpointsFile(const QStringList& arguments);
    // Lays an endpoints file over the default addresses; "" on success,
    // otherwise the reason, and the addresses stay as they were.
    static QString loadEndpointsFile(const QString& path);

protected:
    // What this environment picks from the address table for each question above.
    virtual std::optional<QString> valideUrlHost(const Endpoints& endpoints) const;
    virtual std::optional<QString> trackerHost(const Endpoints& endpoints) const;
    virtual QString loginTokenSer(const Endpoints& endpoints) const;
    virtual std::optional<QString> httpDomainUrl(const Endpoints& endpoints, qint64 kind) const;
    virtual std::optional<QString> realNameIdentifyUrl(const Endpoints& endpoints) const;
    virtual std::optional<QString> tcpDomain(const Endpoints& endpoints, const ServerList& nextListed) const;
};
