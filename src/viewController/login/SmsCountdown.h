#pragma once

#include "platform/dispatch/Timer.h"

#include <functional>

// The wait before another SMS code may be asked for, counted down once a
// second on the clock. The first tick runs at once, so the first value shown
// is one less than the expiry. A code asked for while counting restarts the
// count from its own expiry without a second timer.
class SmsCountdown {
public:
    // The count when the reply gives no usable expiry (missing, zero or negative).
    static constexpr qint64 kDefaultExpireSecs = 120;

    // tick receives the seconds left after each step above 0; finished runs when the count reaches 0.
    SmsCountdown(std::function<void(qint64 secondsLeft)> tick, std::function<void()> finished);

    // The seconds a count of this expiry starts from.
    static qint64 startValue(qint64 expireSecs) { return expireSecs > 0 ? expireSecs : kDefaultExpireSecs; }

    void start(qint64 expireSecs);
    bool isRunning() const { return timer_.isActive(); }
    qint64 secondsLeft() const { return secondsLeft_; }

private:
    void timerProc();

    std::function<void(qint64)> tick_;
    std::function<void()> finished_;
    qint64 secondsLeft_ = kDefaultExpireSecs;
    Timer timer_;
};
