#pragma once

#include "platform/dispatch/Clock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>

class QTimer;

// Real time: one single-shot QTimer on the main thread per scheduled block.
class SystemClock : public Clock {
public:
    SystemClock();
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    TimerId schedule(qint64 delayMs, std::function<void()> block) override;
    void cancel(TimerId id) override;

private:
    void fire(TimerId id);

    QElapsedTimer started_;
    QMutex mutex_;
    TimerId nextId_ = 1;
    QHash<TimerId, QTimer*> timers_;
};
