#pragma once

#include <QObject>

class QCoreApplication;

// Says "first-paint" on standard output once the window has been drawn for
// the first time, then steps aside: how the start-up benchmark sees the first
// screen appear from outside the process.
class FirstPaintProbe : public QObject {
public:
    // Watches the application's events until the first paint.
    explicit FirstPaintProbe(QCoreApplication& application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoreApplication& application_;
    bool seen_ = false;
};
