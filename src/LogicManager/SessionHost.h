#pragma once

#include "LogicManager/SessionHelpers.h"
#include "protocol/SessionFacts.h"

#include <QString>

#include <memory>
#include <optional>

class Session;

// What a session asks of whoever made it (the facade, or a test's own host): the few calls a session makes
// upwards, each telling which session asks, so that nothing of the session side includes the facade or
// needs to know which session is the current one. The host decides what follows for that session. Main
// thread, except where told.
class SessionHost {
public:
    virtual ~SessionHost() = default;

    // The device's identifiers, its network and the service addresses: what the session begins with.
    // Any thread.
    virtual std::shared_ptr<const SessionFacts> deviceFacts(const Session& asking) const = 0;
    // The next message-server address for the session to sign in at; nothing when none is left. Any thread.
    virtual std::optional<QString> nextServer(Session& asking) = 0;
    // Whether the network counts as reachable now, for the session. Any thread.
    virtual bool isReachable(const Session& asking) const = 0;
    // The session's link ended (code 0: the socket; any other: the server).
    virtual void linkEnded(Session& asking, int code, const std::optional<LogicError>& error,
                           bool needLogin) = 0;
    // The session's agent signs out.
    virtual void signOut(Session& asking) = 0;
    // The server wants the session signed in again.
    virtual void signInAgain(Session& asking) = 0;
};
