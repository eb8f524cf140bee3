#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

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

void spin(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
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
