#include "platform/dispatch/Dispatch.h"

#include "platform/dispatch/BlockRunner.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/LogLevel.h"

#include <QCoreApplication>
#include <QRunnable>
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

namespace {

// A block as a pool's task. The pool hands its tasks to its threads inside Qt, where the sanitizer does not
// see it: the task is handed over whole, made and filled before, and taken over before it is read.
class PoolTask : public QRunnable {
public:
    explicit PoolTask(Block block) : block_(std::move(block)) {}

    void run() override {
        takeOver(this);
        runGuarded(block_, "on the pool");
        // What the block holds is released here, after its run, not where the pool deletes the task.
        block_ = nullptr;
    }

private:
    Block block_;
};

} // namespace

void runOnPool(QThreadPool& pool, Block block) {
    auto* task = new PoolTask(std::move(block));
    handOver(task);
    pool.start(task);
}

void runOnPool(Block block) {
    runOnPool(globalPool(), std::move(block));
}

} // namespace dispatch
