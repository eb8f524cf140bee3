/*
 * Simulated time is a start date plus elapsed milliseconds, guarded by one mutex together with the
 * queue. Scheduled blocks wait in a multimap keyed by due time. advance() steps the elapsed count
 * from one due time to the next, running each block at its own moment.
 */
#include "platform/dispatch/ManualClock.h"

ManualClock::ManualClock(QDateTime start) : start_(std::move(start)) {}

QDateTime ManualClock::now() const {
    QMutexLocker lock(&mutex_);
    return start_.addMSecs(elapsed_);
}

qint64 ManualClock::monotonicMs() const {
    QMutexLocker lock(&mutex_);
    return elapsed_;
}

Clock::TimerId ManualClock::schedule(qint64 delayMs, std::function<void()> block) {
    QMutexLocker lock(&mutex_);
    TimerId id = nextId_++;
    qint64 due = elapsed_ + qMax<qint64>(0, delayMs);
    queue_.emplace(due, Entry{due, id, std::move(block)});
    return id;
}

void ManualClock::cancel(TimerId id) {
    QMutexLocker lock(&mutex_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->second.id == id) {
            queue_.erase(it);
            return;
        }
    }
}

void ManualClock::advance(qint64 ms) {
    qint64 target;
    {
        QMutexLocker lock(&mutex_);
        target = elapsed_ + ms;
    }
    // The earliest entry is looked up afresh each round: in advance(100) from 0, a block run at 30
    // may schedule another 50 ms later, which still runs, at 80.
    for (;;) {
        std::function<void()> block;
        {
            QMutexLocker lock(&mutex_);
            auto it = queue_.begin();
            if (it == queue_.end() || it->first > target) {
                elapsed_ = target;
                return;
            }
            elapsed_ = it->first;
            block = std::move(it->second.block);
            queue_.erase(it);
        }
        // Unlocked, because the block may call schedule() or cancel(), which take the same
        // non-recursive mutex.
        block();
    }
}

void ManualClock::setNow(const QDateTime& now) {
    QMutexLocker lock(&mutex_);
    // Shifts the start, not elapsed_, so due times and monotonicMs() are unaffected.
    start_ = now.addMSecs(-elapsed_);
}

int ManualClock::pendingCount() const {
    QMutexLocker lock(&mutex_);
    return int(queue_.size());
}
