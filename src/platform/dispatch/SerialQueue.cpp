/*
 * Blocks collect in a mutex-guarded list, and the queue's thread takes the whole list at once and
 * runs it in order. Only the block that finds the list empty posts a wake-up through the
 * BlockRunner. drain() queues a marker block and waits for it, relying on that order.
 */
#include "platform/dispatch/SerialQueue.h"

#include <condition_variable>
#include <memory>

SerialQueue::SerialQueue(const QString& name) : context_(new BlockRunner) {
    thread_.setObjectName(name);
    context_->moveToThread(&thread_);
    // The runner lives on the queue's thread, so it is deleted there as the thread finishes.
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

SerialQueue::~SerialQueue() {
    thread_.quit();
    // A QThread must not be destroyed while running; blocks still pending after quit() may never
    // run.
    thread_.wait();
}

void SerialQueue::async(std::function<void()> block) {
    bool wake;
    {
        const std::lock_guard lock(mutex_);
        // A non-empty list means a wake-up is already posted that will take this block too.
        wake = pending_.empty();
        pending_.push_back(std::move(block));
    }
    if (wake) {
        context_->post([this] { runPending(); });
    }
}

void SerialQueue::runPending() {
    // Only the blocks queued so far: one queued while they run wakes the thread again, after the
    // socket's own events.
    std::vector<std::function<void()>> blocks;
    {
        const std::lock_guard lock(mutex_);
        blocks.swap(pending_);
    }
    for (auto& block : blocks) {
        block();
    }
}

bool SerialQueue::drain(std::chrono::steady_clock::time_point deadline) {
    Q_ASSERT(!isCurrent());
    // Shared with the block, which may run after a wait that gave up.
    struct Mark {
        std::mutex mutex;
        std::condition_variable reached;
        bool ran = false;
    };
    auto mark = std::make_shared<Mark>();
    async([mark] {
        const std::lock_guard lock(mark->mutex);
        mark->ran = true;
        mark->reached.notify_all();
    });
    std::unique_lock lock(mark->mutex);
    // The predicate covers a marker that ran before the wait began; false means the deadline
    // passed first.
    return mark->reached.wait_until(lock, deadline, [&] { return mark->ran; });
}

bool SerialQueue::isCurrent() const {
    return QThread::currentThread() == &thread_;
}

SerialQueue& SerialQueue::socketQueue() {
    static SerialQueue* queue = new SerialQueue(QStringLiteral("socket-queue"));
    return *queue;
}
