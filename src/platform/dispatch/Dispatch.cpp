#include "platform/dispatch/Dispatch.h"

#include "platform/dispatch/BlockRunner.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/LogLevel.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace dispatch {

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

namespace {

// Runs the block; what it throws is logged as an error and goes no further, so the thread that
// waits for it wakes and the queue it ran on goes on with its next block.
void runGuarded(const Block& block, const char* where) {
    try {
        block();
    } catch (const std::exception& e) {
        LogLevel::error(QStringLiteral("a block run %1 failed: %2")
                            .arg(QLatin1String(where), QString::fromUtf8(e.what())));
    } catch (...) {
        LogLevel::error(
            QStringLiteral("a block run %1 failed with an unknown exception").arg(QLatin1String(where)));
    }
}

// The main queue's runner: made on first use, from whichever thread, and moved to the main thread.
BlockRunner& mainRunner(QCoreApplication* app) {
    static BlockRunner* runner = [app] {
        auto* r = new BlockRunner;
        r->moveToThread(app->thread());
        return r;
    }();
    return *runner;
}

} // namespace

void runOnMain(Block block) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    mainRunner(app).post(std::move(block));
}

void runOnMainSync(const Block& block) {
    if (isMainThread()) {
        // Inline, a failure reaches the caller as it would without the queue.
        block();
        return;
    }
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    mainRunner(app).post([&] {
        runGuarded(block, "on the main thread for another thread");
        const std::lock_guard lock(mutex);
        done = true;
        ran.notify_one();
    });
    std::unique_lock lock(mutex);
    ran.wait(lock, [&] { return done; });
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
    auto* task = new Block(std::move(block));
    handOver(task);
    globalPool().start([task] {
        takeOver(task);
        runGuarded(*task, "on the pool");
        delete task;
    });
}

} // namespace dispatch
