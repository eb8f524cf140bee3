#pragma once

#include <QStringList>
#include <QTimer>

class ControlService;

// A living shop for demonstrations: the demo shop's customers write to the
// agent now and then, at random intervals of a few seconds, mixing the kinds
// of message.
class DemoCustomers {
public:
    static constexpr qint64 kShortestMs = 3000;
    static constexpr qint64 kLongestMs = 9000;

    // The customers are the demo shop's; the service must outlive this.
    explicit DemoCustomers(ControlService& control);

    void start();

private:
    void writeOne();

    ControlService& control_;
    QStringList customers_;
    QTimer timer_;
};
