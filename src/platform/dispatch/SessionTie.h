#pragma once

#include "platform/dispatch/SessionScope.h"

#include <functional>
#include <memory>

// A piece of work's tie to the end of the session it is made for: an HTTP request, a plain exchange, a
// storage transfer, an answer a screen awaits. What that work brings after its session ended belongs to the
// agent who signed out: it is stopped then and its answer dropped, so it never reaches the store or the
// customers of the agent who signs in next, and another session's end changes nothing for it.
//
// The tie is made before the work starts, so that an answer or an end that comes while it starts finds it
// registered; it is told how to stop the work once that is known (stopWith), and released by the work's
// completion, after which nothing of it runs at the end. A tie that goes unreleased (its work was dropped) is
// forgotten, so a session holds the stops of the work still under way and no others. Without a scope (work
// made before any sign-in) it ties nothing, and what the work brings is always told.
//
// Move-only: it belongs to one piece of work. stopWith and release may be called from different threads
// (the starter and the completion) on the same tie.
class SessionTie {
public:
    SessionTie() = default;
    explicit SessionTie(std::shared_ptr<SessionScope> scope);
    SessionTie(SessionTie&& other) noexcept;
    SessionTie& operator=(SessionTie&& other) noexcept;
    SessionTie(const SessionTie&) = delete;
    SessionTie& operator=(const SessionTie&) = delete;
    ~SessionTie();

    // How to stop the work: runs once when the session ends, at once when it has ended already (while the
    // work was starting), and never once the tie is released. Any thread.
    void stopWith(std::function<void()> stop);
    // The work ended by itself: its stop does not run. True when what it brings is to be told: it has no
    // session, or its session goes on. Any thread.
    [[nodiscard]] bool release();

private:
    struct Slot;
    static void end(const std::shared_ptr<Slot>& slot);

    std::shared_ptr<SessionScope> scope_;
    std::shared_ptr<Slot> slot_;  // shared with the stop the scope holds; null without a scope
    SessionScope::StopId id_ = 0; // what the scope knows that stop by
};
