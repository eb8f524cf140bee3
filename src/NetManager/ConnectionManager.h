#pragma once

#include "NetManager/Endpoints.h"
#include "NetManager/SessionSource.h"
#include "request/SessionFacts.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The endpoint provider of the environment the app runs against: the
// login-token, server-locate and jump services, the message server, the base
// address of every HTTP service kind and the addresses built from them. The
// base class provides no environment; createConnManager() makes the
// production (1) or test (2) provider. A provider is also the session facts
// that the HTTP requests read: the session core installs its provider with
// SessionFacts::install() and fills in the session through setSessionSource().
// Providers hold no state and may be used from any thread.
class ConnectionManager : public SessionFacts {
public:
    // The settings key that may name an endpoints file, and the command-line option that does.
    static constexpr const char* kEndpointsFileKey = "EndpointsFile";
    static constexpr const char* kEndpointsOption = "--endpoints";

    ~ConnectionManager() override = default;

    virtual std::optional<QString> getValideUrlHost() const;
    virtual std::optional<QString> getTrackerHost() const;
    QString getLoginTokenSer() const override;
    // The server-locate address for that pin and client version.
    std::optional<QString> getTrackerUrl(const QString& pin, const QString& cVersion) const;
    // The authenticated jump address that opens the target as the signed-in agent.
    std::optional<QString> getUrlValideUrl(const QString& url) const;
    // The pin as the locate service expects it: enciphered, upper-case hex; "" for an empty pin.
    static QString getTrakcerPin(const QString& pin);
    // 1: production, 2: test, anything else: none.
    static std::unique_ptr<ConnectionManager> createConnManager(qint64 kind);
    // The base address of a service kind 0-6; none for any other kind.
    virtual std::optional<QString> getHttpDomainUrl(qint64 kind) const;
    virtual std::optional<QString> getRealNameIdentifyUrl() const;
    // The message server to connect to next.
    virtual std::optional<QString> getTcpDomain() const;

    // The endpoints file named by the command line (kEndpointsOption <path>)
    // or else by the settings; "" when neither names one.
    static QString configuredEndpointsFile(const QStringList& arguments);
    // Lays an endpoints file over the default addresses; "" on success,
    // otherwise the reason, and the addresses stay as they were.
    static QString loadEndpointsFile(const QString& path);

    // The session core's side of the facts; nullptr until it is set. The caller keeps ownership.
    static void setSessionSource(SessionSource* source);
    static SessionSource* sessionSource();

    // SessionFacts
    QString currentPin() const override;
    QString getAid() const override;
    std::optional<QString> getHttpServerIp(int kind) const override;
    QString getTrackUrl(const QString& pin, const QString& clientV) const override;
    QString getTrackHost() const override;
    QString getUUID() const override;
    QString getVersion() const override;
    QString getNetWorkType() const override;
    QString currentShopId() const override;
    LoginTrackFacts loginTracker() const override;
};
