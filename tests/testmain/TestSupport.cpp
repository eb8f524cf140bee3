#include "TestSupport.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/SerialQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <atomic>
#include <memory>

namespace testsupport {

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired()) {
            return predicate();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool drainQueues(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    const auto remaining = [&] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    for (int round = 0; round < 2; ++round) {
        // Shared with the blocks, which may still run after a time-out.
        auto socketDrained = std::make_shared<std::atomic<bool>>(false);
        SerialQueue::socketQueue().async([socketDrained] { *socketDrained = true; });
        if (!waitUntil([&] { return socketDrained->load(); }, remaining())) {
            return false;
        }
        auto mainDrained = std::make_shared<bool>(false);
        dispatch::runOnMain([mainDrained] { *mainDrained = true; });
        if (!waitUntil([&] { return *mainDrained; }, remaining())) {
            return false;
        }
    }
    return true;
}

QString artifactDir() {
    QString root = qEnvironmentVariable("QW_TEST_BUILD_DIR");
    if (root.isEmpty()) {
        root = QDir::currentPath();
    }
    QString dir = root + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir;
}

} // namespace testsupport
