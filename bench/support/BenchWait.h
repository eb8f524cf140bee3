#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Waiting on the main thread in a benchmark, the one way every benchmark waits.
namespace benchrun {

// Runs the main loop until the condition holds, and answers it; once timeoutMs have passed first, the
// condition asked one last time. The loop sleeps while nothing comes, so that the waiting thread takes no
// processor from those doing the work, and wakes every millisecond besides, so that a condition another
// thread makes true without an event is seen at once; objects handed to deleteLater go as they go in the
// application's own loop.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(1);
    while (!condition()) {
        if (waited.elapsed() > timeoutMs) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Runs the main loop for the time given: what is under way goes on meanwhile.
inline void runFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

} // namespace benchrun
