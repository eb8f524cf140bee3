#pragma once

#include <QTimer>

#include <algorithm>
#include <chrono>

// The longest time on the clock between two ticks of a timer on the main thread, from start() on: the
// longest stretch the window could not have answered.
class StretchWatch {
public:
    // Ticks every tickMs while it runs.
    explicit StretchWatch(int tickMs) : tickMs_(tickMs) {
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longestMs_ = std::max(longestMs_, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
        });
    }
    void start() {
        longestMs_ = 0;
        last_ = Clock::now();
        tick_.start(tickMs_);
    }
    // Stops, counting the stretch up to now; the longest in ms.
    double stop() {
        const auto now = Clock::now();
        longestMs_ = std::max(longestMs_, std::chrono::duration<double, std::milli>(now - last_).count());
        tick_.stop();
        return longestMs_;
    }

private:
    using Clock = std::chrono::steady_clock;
    const int tickMs_;
    QTimer tick_;
    Clock::time_point last_;
    double longestMs_ = 0;
};
