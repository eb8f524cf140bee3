#pragma once

#include "platform/dispatch/Clock.h"

#include <functional>
#include <memory>

// A one-shot or repeating timer driven by Clock::instance(); its block runs on
// the main thread. Stopping or destroying the timer drops any pending firing.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(qint64 intervalMs, bool repeats, std::function<void()> block);
    void stop();
    bool isActive() const;

private:
    struct State;
    static void arm(const std::weak_ptr<State>& weak);
    std::shared_ptr<State> state_;
};
