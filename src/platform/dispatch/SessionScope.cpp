/*
 * Stops wait in a map until finish() runs them. Setting ended_ and taking the map happen under one
 * lock, so a stop registered concurrently is either among those taken or run by onEnd() itself.
 */
#include "platform/dispatch/SessionScope.h"

#include <QMutexLocker>

#include <vector>

bool SessionScope::ended() const {
    QMutexLocker lock(&mutex_);
    return ended_;
}

std::size_t SessionScope::waiting() const {
    QMutexLocker lock(&mutex_);
    return stops_.size();
}

SessionScope::StopId SessionScope::onEnd(std::function<void()> stop) {
    {
        QMutexLocker lock(&mutex_);
        if (!ended_) {
            // Ids start at 1, leaving 0 to mean that nothing was registered.
            const StopId id = ++nextId_;
            stops_.emplace(id, std::move(stop));
            return id;
        }
    }
    stop();
    return 0;
}

void SessionScope::forget(StopId id) {
    QMutexLocker lock(&mutex_);
    stops_.erase(id);
}

void SessionScope::finish() {
    std::map<StopId, std::function<void()>> stops;
    {
        QMutexLocker lock(&mutex_);
        ended_ = true;
        // A second finish() finds the map empty, so no stop runs twice.
        stops.swap(stops_);
    }
    // Outside the lock: a stop may end work that forgets itself here.
    for (auto& [id, stop] : stops) {
        stop();
    }
}
