#pragma once

#include "protocol/SessionFacts.h"

#include <memory>

class SessionScope;

// What a request is made with: the facts of the session it is made for (the agent, the session id, the
// service addresses), which it reads and nothing else, and the scope of that session's work, which
// cancels it when that session ends. Made before any sign-in (the sign-in forms), it has the device's
// facts and no scope: nothing ends it but its own answer. A value; any thread.
class RequestContext {
public:
    explicit RequestContext(std::shared_ptr<const SessionFacts> facts,
                            std::shared_ptr<SessionScope> scope = {});

    const SessionFacts& facts() const { return *facts_; }
    const std::shared_ptr<const SessionFacts>& factsPtr() const { return facts_; }
    // Null when nothing but its answer ends the request.
    const std::shared_ptr<SessionScope>& scope() const { return scope_; }

private:
    std::shared_ptr<const SessionFacts> facts_; // never null
    std::shared_ptr<SessionScope> scope_;
};
