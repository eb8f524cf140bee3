#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

// Waiting on the main thread in a benchmark, the one way every benchmark waits.
namespace benchrun {

// Runs the main loop, which sleeps while nothing comes, until the condition holds or timeoutMs have passed;
// it wakes every wakeMs besides, so that a condition another thread makes true without an event is seen.
// Objects handed to deleteLater go as they go in the application's own loop.
inline bool runLoopUntil(const std::function<bool()>& condition, int timeoutMs, int wakeMs) {
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(wakeMs);
    while (!condition()) {
        if (waited.elapsed() > timeoutMs) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs the main loop until the condition holds, and answers it; once timeoutMs have passed first, the
// condition asked one last time. The loop sleeps while nothing comes, so that the waiting thread takes no
// processor from those doing the work, and wakes every millisecond besides, so that a condition another
// thread makes true without an event is seen at once.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    return runLoopUntil(condition, timeoutMs, 1);
}

// Runs the main loop for the time given: what is under way goes on meanwhile. Only time ends it, so the
// loop wakes for nothing but what comes and the end (a millisecond late, never early): what the main thread
// spends meanwhile is what that work costs.
inline void runFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    runLoopUntil([&] { return clock.elapsed() >= ms; }, ms + 1000, std::max(ms, 0) + 1);
}

} // namespace benchrun
