#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// What the last sign-in recorded about its timings, for the login timing report.
struct LoginTrackFacts {
    QDateTime trackerBeginDate; // invalid when the cached server list was used
    QDateTime trackerEndDate;
    QDateTime authBeginDate;
    QDateTime authEndDate;
    QString authUrl;
    qint64 authCode = 0;
    QString authMsg;
};

// What is known of the signed-in agent's session at one moment: who signs in
// and how, the session, the device and the addresses of the services. A
// value: it never changes once made; a change makes a new one that replaces
// it whole (see SessionFactsHolder).
struct SessionFacts {
    static constexpr int kServiceKinds = 7;

    // The signed-in agent's pin, and his user key; null texts when nobody is signed in.
    QString pin;
    QString appPin;
    // The session's user: the name as entered while signing in, the one the
    // server confirmed afterwards.
    QString username;
    // The session id; empty when there is none.
    QString aid;
    // The current shop's id; empty without a shop.
    QString shopId;

    // What "auth" carries besides the user and the device.
    QString password;
    QString presence;
    QString svt;
    QString loginToken;
    QString authClientType;
    QString apnsToken;
    bool authVersionCheck = false;
    QString clientLocalIp;
    QString authExt;

    // The device and the client.
    QString uuid;
    QString version;
    QString netWorkType = QStringLiteral("wifi");

    // The base address of each service kind 0-6 (empty: none), the
    // login-token service and the server-locate host.
    std::array<QString, kServiceKinds> servers;
    QString loginTokenSer;
    QString trackerHost;

    LoginTrackFacts loginTracker;

    // The session id as the services take it: the empty text when there is none.
    QString aidText() const { return aid.isNull() ? QStringLiteral("") : aid; }
    // The base address of a service kind; nothing for any other kind or without one.
    std::optional<QString> httpServerIp(int kind) const;
};

// One place a set of session facts lives. Readers on any thread take a
// snapshot that stays as it is while they use it; a writer replaces the
// value whole, so no reader ever sees half a change.
class SessionFactsHolder {
public:
    explicit SessionFactsHolder(SessionFacts initial = {});

    std::shared_ptr<const SessionFacts> snapshot() const;
    // A copy of the value of this moment, changed by f, becomes the value.
    // Writers that change different fields do not lose each other's changes.
    void update(const std::function<void(SessionFacts&)>& f);

private:
    mutable QMutex mutex_;
    std::shared_ptr<const SessionFacts> facts_;
};
