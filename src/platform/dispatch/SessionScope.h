#pragma once

#include <QMutex>
#include <QString>

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>

// The work that one signed-in agent started: HTTP requests, storage transfers, timers and reply
// blocks. Each piece is handed the scope of the session it is made for, and either is tied to its end
// (SessionTie, which registers how to stop it) or has its callback bound here; when the agent's session
// ends the stops run and bound callbacks no longer run, so nothing a signed-out agent asked for reaches
// the store or the customers of the agent who signs in next.
class SessionScope : public std::enable_shared_from_this<SessionScope> {
public:
    using StopId = quint64;

    explicit SessionScope(QString pin) : pin_(std::move(pin)) {}
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

    // The agent whose work this is.
    const QString& pin() const { return pin_; }
    bool ended() const;
    // How many stops wait for the end: one for each tie of work still under way.
    std::size_t waiting() const;

    // Ends the scope: runs every stop once; later stops run at once. Any thread.
    void finish();

    // A callback that does what f does while the scope lasts and nothing after it ended.
    template <class F> auto bind(F f) {
        return [scope = shared_from_this(), f = std::move(f)](auto&&... args) {
            if (!scope->ended()) {
                f(std::forward<decltype(args)>(args)...);
            }
        };
    }

private:
    // Registered and dropped by a tie only, so that each stop is dropped by the work it stops.
    friend class SessionTie;
    // Runs stop when the scope ends, or at once when it has ended (then answers 0). Any thread.
    StopId onEnd(std::function<void()> stop);
    // Drops a stop that is no longer needed (its work ended by itself).
    void forget(StopId id);

    const QString pin_;
    mutable QMutex mutex_;
    bool ended_ = false;                            // guarded by mutex_
    StopId nextId_ = 0;                             // guarded by mutex_
    std::map<StopId, std::function<void()>> stops_; // guarded by mutex_
};
