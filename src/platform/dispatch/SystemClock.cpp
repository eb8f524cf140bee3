#include "platform/dispatch/SystemClock.h"

#include "platform/dispatch/Dispatch.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <QTimer>

#include <atomic>
#include <limits>

SystemClock::SystemClock() {
    started_.start();
}

QDateTime SystemClock::now() const {
    // In the device's zone as a zone object, as the store gives its dates back: a date in plain local
    // time asks the C library for the zone on every conversion, and that reads the zone file's status
    // each time.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), zone);
}

qint64 SystemClock::monotonicMs() const {
    return started_.elapsed();
}

Clock::TimerId SystemClock::schedule(qint64 delayMs, std::function<void()> block) {
    TimerId id;
    {
        QMutexLocker lock(&mutex_);
        id = nextId_++;
        timers_.insert(id, nullptr);
    }
    auto arm = [this, id, delayMs, block = std::move(block)]() mutable {
        QMutexLocker lock(&mutex_);
        auto it = timers_.find(id);
        if (it == timers_.end()) {
            return; // cancelled before it was armed
        }
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, block = std::move(block)] {
            fire(id);
            block();
        });
        *it = timer;
        timer->start(int(qBound<qint64>(0, delayMs, qint64(std::numeric_limits<int>::max()))));
    };
    if (dispatch::isMainThread()) {
        arm();
    } else {
        dispatch::runOnMain(std::move(arm));
    }
    return id;
}

void SystemClock::fire(TimerId id) {
    QMutexLocker lock(&mutex_);
    if (auto* timer = timers_.take(id)) {
        timer->deleteLater();
    }
}

void SystemClock::cancel(TimerId id) {
    QTimer* timer;
    {
        QMutexLocker lock(&mutex_);
        timer = timers_.take(id);
    }
    // Timers are children of the application object: once it is gone they are
    // gone too (a static owner may cancel during exit).
    if (timer == nullptr || QCoreApplication::instance() == nullptr) {
        return;
    }
    if (dispatch::isMainThread()) {
        timer->stop();
        timer->deleteLater();
    } else {
        // Only this call holds the timer now (fire() finds it taken), so it outlives the hop.
        dispatch::runOnMain([timer] {
            timer->stop();
            timer->deleteLater();
        });
    }
}

namespace {
// Read from every thread, set by tests.
std::atomic<Clock*> installed = nullptr;
} // namespace

Clock& Clock::instance() {
    static SystemClock system;
    Clock* c = installed.load();
    return c != nullptr ? *c : system;
}

void Clock::setInstance(Clock* clock) {
    installed.store(clock);
}
