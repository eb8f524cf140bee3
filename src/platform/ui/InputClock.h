#pragma once

#include <QObject>

class QInputEvent;

// When a person's pointer input happened, on the clock's monotonic scale (Clock::monotonicMs).
//
// The window system stamps each pointer event with the time it was made, on a scale of its own. An
// event handled late, because the main thread was busy, was made earlier than the clock says when it is
// handled; its own time tells when. The gap between the two scales is learnt from the pointer events the
// application handles: the smallest gap seen within the last minute is that of an event handled as it
// came. Main thread only.
class InputClock : public QObject {
    Q_OBJECT
public:
    // Learns from every pointer event that reaches the application from now on. Calls after the first do
    // nothing.
    static void watch();
    // When the event was made, on the clock: its own time brought onto the clock's scale. The clock's now
    // before anything was learnt, for an event the application made itself (it carries no time), and for
    // one whose time cannot be a late one (after now, or further back than the learning reaches, as when
    // the window system's scale starts again).
    static qint64 happenedMs(const QInputEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InputClock() = default;
    static InputClock& shared();
    // Takes in the gap of an event of that time handled now.
    void learn(qint64 stamp, qint64 now);

    bool known_ = false;
    // The clock's time minus the event's own, at its smallest lately.
    qint64 gap_ = 0;
    // When that gap was last seen.
    qint64 seenAtMs_ = 0;
};
