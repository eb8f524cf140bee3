#pragma once

#include "LogicManager/SessionHelpers.h"
#include "protocol/SessionFacts.h"

#include <QString>

#include <memory>
#include <optional>

// What a session asks of the application that runs the sign-ins (the facade implements it): the few
// calls a session makes upwards, so that nothing of the session side includes the facade. Main thread,
// except where told.
class SessionHost {
public:
    virtual ~SessionHost() = default;

    // The device's identifiers, its network and the service addresses: what a new session begins with.
    // Any thread.
    virtual std::shared_ptr<const SessionFacts> deviceFacts() const = 0;
    // The next message-server address to sign in at; nothing when none is left. Any thread.
    virtual std::optional<QString> getTcpServerIp() = 0;
    // Whether the network counts as reachable now. Any thread.
    virtual bool canConnectNet() const = 0;
    // The current session's link ended (code 0: the socket; any other: the server): sign in again or ask
    // the agent.
    virtual void dealServeError(int code, const std::optional<LogicError>& error, bool needLogin) = 0;
    // The current session's agent signs out.
    virtual void logout() = 0;
    // The server wants the current session signed in again.
    virtual void autoLogin() = 0;
};
