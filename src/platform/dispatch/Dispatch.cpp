#include "platform/dispatch/Dispatch.h"

#include "platform/dispatch/Clock.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace dispatch {

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void runOnMain(Block block) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

void runOnMainSync(const Block& block) {
    if (isMainThread()) {
        block();
        return;
    }
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(app, block, Qt::BlockingQueuedConnection);
}

void runOnMainAfter(qint64 delayMs, Block block) {
    Clock::instance().schedule(delayMs, std::move(block));
}

QThreadPool& globalPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

void runOnPool(Block block) {
    globalPool().start(std::move(block));
}

} // namespace dispatch
