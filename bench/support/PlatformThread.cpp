/*
 * Passes work to a second thread through blocking queued calls on a QObject living there, so
 * lambdas may capture the caller's locals by reference and platform_ is touched on that thread
 * alone.
 */
#include "PlatformThread.h"

#include <QMetaObject>

#include <time.h>

PlatformThread::PlatformThread() : context_(new QObject) {
    thread_.setObjectName(QStringLiteral("platform"));
    context_->moveToThread(&thread_);
    thread_.start();
    // Even empty work makes the platform, so it exists before the constructor returns.
    run([](testsupport::LoopbackPlatform&) {});
}

PlatformThread::~PlatformThread() {
    // The servers and their connections go on the thread they live on.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            platform_.reset();
            delete context_;
        },
        Qt::BlockingQueuedConnection);
    // Quit comes last because the blocking call above needs the thread's event loop still running.
    thread_.quit();
    thread_.wait();
}

void PlatformThread::run(const std::function<void(testsupport::LoopbackPlatform&)>& work) {
    // Calling this from thread_ itself would deadlock, since the caller blocks until that thread's
    // event loop runs the lambda.
    QMetaObject::invokeMethod(
        context_,
        [this, &work] {
            if (!platform_) {
                platform_ = std::make_unique<testsupport::LoopbackPlatform>();
            }
            work(*platform_);
        },
        Qt::BlockingQueuedConnection);
}

QString PlatformThread::startAndSignIn(const QString& folder) {
    QString error;
    QString endpoints;
    run([&](testsupport::LoopbackPlatform& platform) {
        error = platform.start(folder);
        endpoints = platform.endpointsFile;
    });
    if (error.isEmpty()) {
        error = testsupport::pointClientAt(endpoints);
    }
    return error.isEmpty() ? testsupport::signIn() : error;
}

double PlatformThread::threadMs() {
    double ms = 0;
    run([&](testsupport::LoopbackPlatform&) {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // For example, 2 s and 500 000 ns give 2000.5 ms.
        ms = double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    });
    return ms;
}
