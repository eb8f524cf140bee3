#pragma once

#include <QObject>

// Says "first-paint" on standard output once the window has been drawn for
// the first time, then steps aside: how the start-up benchmark sees the first
// screen appear from outside the process.
class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool seen_ = false;
};
