/*
 * Drives one timer for the SMS wait and reports each step through two callbacks.
 */
#include "viewController/login/SmsCountdown.h"

SmsCountdown::SmsCountdown(std::function<void(qint64)> tick, std::function<void()> finished)
    : tick_(std::move(tick)), finished_(std::move(finished)) {}

void SmsCountdown::start(qint64 expireSecs) {
    secondsLeft_ = startValue(expireSecs);
    if (timer_.isActive()) {
        return;
    }
    timer_.start(1000, true, [this] { timerProc(); });
    timerProc();
}

void SmsCountdown::timerProc() {
    --secondsLeft_;
    if (secondsLeft_ <= 0) {
        secondsLeft_ = kDefaultExpireSecs;
        // Stopped before finished_ runs, so a start made inside that callback finds the timer
        // inactive.
        timer_.stop();
        finished_();
        return;
    }
    tick_(secondsLeft_);
}
