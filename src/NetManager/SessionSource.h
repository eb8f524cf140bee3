#pragma once

#include "request/SessionFacts.h"

#include <QString>

#include <optional>

// What the endpoint providers read from the session core above them: the
// signed-in agent, the session, the device and the server list. The session
// facade implements it and hands it to ConnectionManager::setSessionSource();
// every operation may be called from any thread.
class SessionSource {
public:
    virtual ~SessionSource() = default;

    // The signed-in agent's pin; a null text when nobody is signed in.
    virtual QString currentPin() const = 0;
    // The user name of the protocol session (set by the sign-in chain before the list fetch).
    virtual QString sessionUsername() const = 0;
    // The session id; the empty text when there is none.
    virtual QString getAid() const = 0;
    virtual QString getUUID() const = 0;
    virtual QString getVersion() const = 0;
    virtual QString getNetWorkType() const = 0;
    virtual QString currentShopId() const = 0;
    virtual LoginTrackFacts loginTracker() const = 0;
    // The next message-server address of the server list; nothing once it is used up.
    virtual std::optional<QString> nextServerAddress() = 0;
};
