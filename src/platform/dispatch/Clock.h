#pragma once

#include <QDateTime>

#include <functional>

// The source of time for every timer of the system. Production code uses the
// system clock; tests install a ManualClock and move time by hand. Scheduled
// blocks always run on the main thread.
class Clock {
public:
    using TimerId = quint64;

    // How far back on the monotonic scale an input event handled now may be dated: a pointer event's own
    // time is trusted only this far (InputClock), so what a press may have aimed at is kept this long.
    static constexpr qint64 kInputReachMs = 60 * 1000;

    virtual ~Clock() = default;

    // Wall-clock time, in the device zone.
    virtual QDateTime now() const = 0;
    // Milliseconds on a monotonic scale, for measuring intervals.
    virtual qint64 monotonicMs() const = 0;
    // Runs the block once on the main thread after the delay. Callable from any thread.
    virtual TimerId schedule(qint64 delayMs, std::function<void()> block) = 0;
    // Drops a scheduled block that has not run yet. Callable from any thread.
    virtual void cancel(TimerId id) = 0;

    static Clock& instance();
    // Installs a clock (nullptr restores the system clock). The caller keeps ownership.
    static void setInstance(Clock* clock);
};
