#include "platform/dispatch/SessionTie.h"

#include <QMutex>
#include <QMutexLocker>

#include <utility>

// What the tie and the stop its scope holds share: the work's stop once it is known, and which of the
// session's end and the work's own came first.
struct SessionTie::Slot {
    QMutex mutex;
    bool ended = false;    // the session ended: a stop given from now on runs at once
    bool released = false; // the work ended by itself: no stop runs
    std::function<void()> stop;
};

SessionTie::SessionTie(std::shared_ptr<SessionScope> scope) : scope_(std::move(scope)) {
    if (scope_) {
        slot_ = std::make_shared<Slot>();
        id_ = scope_->onEnd([slot = slot_] { end(slot); });
    }
}

SessionTie::SessionTie(SessionTie&& other) noexcept
    : scope_(std::move(other.scope_)), slot_(std::move(other.slot_)), id_(std::exchange(other.id_, 0)) {}

SessionTie& SessionTie::operator=(SessionTie&& other) noexcept {
    if (this != &other) {
        (void)release();
        scope_ = std::move(other.scope_);
        slot_ = std::move(other.slot_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

SessionTie::~SessionTie() {
    (void)release();
}

void SessionTie::end(const std::shared_ptr<Slot>& slot) {
    std::function<void()> stop;
    {
        QMutexLocker lock(&slot->mutex);
        if (slot->released) {
            return;
        }
        slot->ended = true;
        stop = std::exchange(slot->stop, nullptr);
    }
    // Outside the lock: stopping the work may release its tie.
    if (stop) {
        stop();
    }
}

void SessionTie::stopWith(std::function<void()> stop) {
    if (!slot_) {
        return;
    }
    {
        QMutexLocker lock(&slot_->mutex);
        if (slot_->released) {
            return;
        }
        if (!slot_->ended) {
            slot_->stop = std::move(stop);
            return;
        }
    }
    stop();
}

bool SessionTie::release() {
    if (!slot_) {
        return true;
    }
    std::function<void()> unused;
    bool first = false;
    {
        QMutexLocker lock(&slot_->mutex);
        first = !std::exchange(slot_->released, true);
        unused = std::exchange(slot_->stop, nullptr);
    }
    if (first) {
        scope_->forget(id_);
    }
    return !scope_->ended();
}
