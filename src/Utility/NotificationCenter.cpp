/*
 * Keeps one mutex-guarded list of registrations and delivers a posted event to those whose name
 * matches. Posting copies the matches under the lock, releases it, then checks each copy by id
 * before calling its handler, so the list may change while handlers run.
 */
#include "Utility/NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, const QString& name, Handler handler) {
    QMutexLocker lock(&mutex_);
    // Appending keeps registration order, which is the delivery order.
    registrations_.push_back({nextId_++, observer, name, std::move(handler)});
}

void NotificationCenter::removeObserver(const void* observer, const QString& name) {
    QMutexLocker lock(&mutex_);
    std::erase_if(registrations_,
                  [&](const Registration& r) { return r.observer == observer && r.name == name; });
}

void NotificationCenter::removeObserver(const void* observer) {
    QMutexLocker lock(&mutex_);
    std::erase_if(registrations_, [&](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<Registration> matching;
    {
        QMutexLocker lock(&mutex_);
        for (const Registration& r : registrations_) {
            if (r.name == notification.name) {
                matching.push_back(r);
            }
        }
    }
    // Handlers run unlocked so that they may add or remove observers.
    for (const Registration& r : matching) {
        // Checked by id, because an earlier handler may have removed this registration and added
        // another with the same observer and name.
        if (isRegistered(r.id)) {
            r.handler(notification);
        }
    }
}

// Locks the mutex itself, and QMutex is not recursive by default, so a caller must not hold it.
bool NotificationCenter::isRegistered(quint64 id) const {
    QMutexLocker lock(&mutex_);
    return std::any_of(registrations_.begin(), registrations_.end(),
                       [id](const Registration& r) { return r.id == id; });
}
