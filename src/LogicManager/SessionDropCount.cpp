/*
 * Tallies drops by kind under one mutex and turns them into log lines: add() either writes at once
 * or arms a single timer, whose writeDue() writes whatever has gathered by then.
 */
#include "LogicManager/SessionDropCount.h"

#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"

#include <QMutexLocker>
#include <QStringList>

#include <algorithm>

namespace {

constexpr qint64 kLineEveryMs = 1000;

} // namespace

SessionDropCount::~SessionDropCount() {
    QMutexLocker lock(&mutex_);
    if (!counts_.isEmpty()) {
        // No later line will be timed from this one, so 0 serves as its time.
        writeLocked(0);
    }
}

void SessionDropCount::add(const QString& kinds) {
    QMutexLocker lock(&mutex_);
    ++counts_[kinds];
    if (due_) {
        return; // written with the next line
    }
    Clock& clock = Clock::instance();
    const qint64 now = clock.monotonicMs();
    // With the last line at 5000, a drop at 5300 waits 700 ms; one at 6200 gives -200, clamped to
    // 0.
    const qint64 wait = written_ ? std::clamp<qint64>(lastLine_ + kLineEveryMs - now, 0, kLineEveryMs) : 0;
    if (wait == 0) {
        writeLocked(now);
        return;
    }
    due_ = true;
    // The weak reference lets the counter go before the timer fires; its destructor then writes
    // the counts.
    clock.schedule(wait, [weak = weak_from_this()] {
        if (const std::shared_ptr<SessionDropCount> self = weak.lock()) {
            self->writeDue();
        }
    });
}

void SessionDropCount::writeDue() {
    QMutexLocker lock(&mutex_);
    due_ = false;
    if (!counts_.isEmpty()) {
        writeLocked(Clock::instance().monotonicMs());
    }
}

void SessionDropCount::writeLocked(qint64 now) {
    QStringList parts;
    for (auto it = counts_.cbegin(); it != counts_.cend(); ++it) {
        parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    }
    Log::info(QStringLiteral("no store open, dropped %1").arg(parts.join(QStringLiteral(", "))));
    counts_.clear();
    lastLine_ = now;
    written_ = true;
}
