/*
 * Builds one-shot and repeating timers from the clock's single-run blocks. Each start() makes a
 * fresh shared State, which scheduled blocks hold only weakly, so one left over from an earlier
 * start finds it gone or inactive and does nothing. A repeating timer schedules its next run each
 * time it fires.
 */
#include "platform/dispatch/Timer.h"

#include <QMutex>

struct Timer::State {
    QMutex mutex;
    bool active = true;
    bool repeats = false;
    qint64 interval = 0;
    Clock::TimerId pending = 0;
    std::function<void()> block;
};

Timer::~Timer() {
    stop();
}

void Timer::start(qint64 intervalMs, bool repeats, std::function<void()> block) {
    stop();
    state_ = std::make_shared<State>();
    state_->repeats = repeats;
    state_->interval = intervalMs;
    state_->block = std::move(block);
    arm(state_);
}

void Timer::arm(const std::weak_ptr<State>& weak) {
    auto state = weak.lock();
    if (!state) {
        return;
    }
    QMutexLocker lock(&state->mutex);
    if (!state->active) {
        return;
    }
    // The lock is held until pending is stored, so a block that fires at once on another thread
    // cannot clear it first.
    state->pending = Clock::instance().schedule(state->interval, [weak] {
        auto s = weak.lock();
        if (!s) {
            return;
        }
        std::function<void()> block;
        {
            QMutexLocker l(&s->mutex);
            if (!s->active) {
                return;
            }
            s->pending = 0;
            if (!s->repeats) {
                s->active = false;
            }
            // Copied, since the block may stop or restart this timer and so drop the State that
            // holds it.
            block = s->block;
        }
        // Armed before the block runs, so a stop() inside the block also cancels the next run.
        if (s->repeats) {
            arm(weak);
        }
        block();
    });
}

void Timer::stop() {
    if (!state_) {
        return;
    }
    Clock::TimerId pending;
    {
        QMutexLocker lock(&state_->mutex);
        state_->active = false;
        pending = state_->pending;
        state_->pending = 0;
    }
    if (pending != 0) {
        Clock::instance().cancel(pending);
    }
    state_.reset();
}

bool Timer::isActive() const {
    if (!state_) {
        return false;
    }
    QMutexLocker lock(&state_->mutex);
    return state_->active;
}
