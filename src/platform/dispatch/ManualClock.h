#pragma once

#include "platform/dispatch/Clock.h"

#include <QMutex>

#include <map>

// A clock for tests: time moves only through advance(). Due blocks run on the
// calling thread (the main thread in tests), in order of their due time.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(10, 0)));

    QDateTime now() const override;
    qint64 monotonicMs() const override;
    TimerId schedule(qint64 delayMs, std::function<void()> block) override;
    void cancel(TimerId id) override;

    // Moves time forward, running every block that falls due on the way.
    void advance(qint64 ms);
    void setNow(const QDateTime& now);
    int pendingCount() const;

private:
    struct Entry {
        qint64 due;
        TimerId id;
        std::function<void()> block;
    };

    mutable QMutex mutex_;
    QDateTime start_;
    qint64 elapsed_ = 0;
    TimerId nextId_ = 1;
    std::multimap<qint64, Entry> queue_;
};
