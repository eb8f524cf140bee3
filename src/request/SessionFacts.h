#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <array>
#include <optional>

// What the last sign-in recorded about its timings, for the login timing report.
struct LoginTrackFacts {
    QDateTime trackerBeginDate; // invalid when the cached server list was used
    QDateTime trackerEndDate;
    QDateTime authBeginDate;
    QDateTime authEndDate;
    QString authUrl;
    int authCode = 0;
    QString authMsg;
};

// The session facts the HTTP requests read: who is signed in, the session id,
// the endpoint addresses and the device. The session core implements it and
// installs it once at start-up; every operation may be called from any thread.
class SessionFacts {
public:
    virtual ~SessionFacts() = default;

    // The signed-in agent's pin as entered; a null text when nobody is signed in.
    virtual QString currentPin() const = 0;
    // The session id; the empty text when there is none.
    virtual QString getAid() const = 0;
    // The base address of a service kind 0-6; nothing for any other kind or without endpoints.
    virtual std::optional<QString> getHttpServerIp(int kind) const = 0;
    virtual QString getLoginTokenSer() const = 0;
    // The server-locate address for that pin and client version.
    virtual QString getTrackUrl(const QString& pin, const QString& clientV) const = 0;
    // The server-locate host as the timing report names it.
    virtual QString getTrackHost() const = 0;
    virtual QString getUUID() const = 0;
    virtual QString getVersion() const = 0;
    virtual QString getNetWorkType() const = 0;
    // The current shop's id; the empty text without a shop.
    virtual QString currentShopId() const = 0;
    virtual LoginTrackFacts loginTracker() const = 0;

    // The installed facts; a SessionFactsValues with nothing set until install() is called.
    static SessionFacts& shared();
    // Installs the facts (nullptr restores the empty ones). The caller keeps ownership.
    static void install(SessionFacts* facts);
};

// Facts held as plain values: the stand-in until the session core provides
// its own, and the facts tests set up. Thread-safe.
class SessionFactsValues : public SessionFacts {
public:
    QString currentPin() const override;
    QString getAid() const override;
    std::optional<QString> getHttpServerIp(int kind) const override;
    QString getLoginTokenSer() const override;
    QString getTrackUrl(const QString& pin, const QString& clientV) const override;
    QString getTrackHost() const override;
    QString getUUID() const override;
    QString getVersion() const override;
    QString getNetWorkType() const override;
    QString currentShopId() const override;
    LoginTrackFacts loginTracker() const override;

    void setCurrentPin(const QString& pin);
    void setAid(const QString& aid);
    // Gives every service kind 0-6 and the login-token service this base address.
    void setAllServers(const QString& baseUrl);
    void setHttpServerIp(int kind, const QString& baseUrl);
    void setLoginTokenSer(const QString& baseUrl);
    // The locate address is trackBase + "/locate?aesEncryptUid=<pin>&clientVer=<v>&clientType=mvk_ios".
    void setTrackBase(const QString& trackBase);
    void setUUID(const QString& uuid);
    void setVersion(const QString& version);
    void setNetWorkType(const QString& type);
    void setCurrentShopId(const QString& shopId);
    void setLoginTracker(const LoginTrackFacts& facts);

private:
    mutable QMutex mutex_;
    QString pin_;
    QString aid_;
    std::array<QString, 7> servers_;
    QString loginTokenSer_;
    QString trackBase_;
    QString uuid_;
    QString version_;
    QString netWorkType_ = QStringLiteral("wifi");
    QString shopId_;
    LoginTrackFacts tracker_;
};
