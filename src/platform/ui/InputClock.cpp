#include "platform/ui/InputClock.h"

#include "platform/dispatch/BlockRunner.h"
#include "platform/dispatch/Clock.h"

#include <QCoreApplication>
#include <QInputEvent>

namespace {

// How far back the learning reaches: a gap is trusted this long after it was last seen, and no event is
// taken for one handled later than this.
constexpr qint64 kReachMs = Clock::kInputReachMs;

bool isPointerEvent(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

} // namespace

InputClock& InputClock::shared() {
    // Lives for the whole process, as the application's filter.
    static auto* clock = new InputClock();
    return *clock;
}

void InputClock::watch() {
    static bool watching = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!watching && app) {
        app->installEventFilter(&shared());
        watching = true;
    }
}

bool InputClock::eventFilter(QObject* watched, QEvent* event) {
    // As the application's filter, this is the first to read every event, those that other threads post
    // with their blocks too: it takes the event over from the thread that handed it over before reading it.
    dispatch::takeOver(event);
    // Only the window system's events carry its times; the application's own carry none worth learning.
    if (event->spontaneous() && isPointerEvent(event->type())) {
        learn(qint64(static_cast<QInputEvent*>(event)->timestamp()), Clock::instance().monotonicMs());
    }
    return QObject::eventFilter(watched, event);
}

void InputClock::learn(qint64 stamp, qint64 now) {
    const qint64 gap = now - stamp;
    // A smaller gap is an event handled sooner. One a minute larger than the smallest is no late event but
    // another scale (the window system's time started again), and an old gap is let go of, so that the two
    // scales drifting apart cannot make every press look late.
    if (!known_ || gap <= gap_ || gap - gap_ > kReachMs || now - seenAtMs_ > kReachMs) {
        known_ = true;
        gap_ = gap;
        seenAtMs_ = now;
    }
}

qint64 InputClock::happenedMs(const QInputEvent& event) {
    const qint64 now = Clock::instance().monotonicMs();
    const InputClock& clock = shared();
    // The window system's event was learnt from as it came in (a copy handed on to a parent widget keeps
    // its time); one the application made itself carries no time.
    const qint64 stamp = qint64(event.timestamp());
    if (!clock.known_ || stamp == 0) {
        return now;
    }
    const qint64 made = stamp + clock.gap_;
    return made > now || made < now - kReachMs ? now : made;
}
