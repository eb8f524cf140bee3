#pragma once

#include "platform/dispatch/BlockRunner.h"

#include <QObject>
#include <QThread>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

// A serial queue on a thread of its own with a Qt event loop: blocks run one
// after another in the order they were queued, from whichever thread queued
// them. The socket queue is the one instance the system uses.
class SerialQueue {
public:
    explicit SerialQueue(const QString& name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> block);
    bool isCurrent() const;
    // Waits, until the deadline at most, for the blocks queued before the call to have run; true when
    // they have. Never called on the queue's own thread.
    bool drain(std::chrono::steady_clock::time_point deadline);
    // An object living on the queue's thread, to parent objects (sockets) that must live there.
    QObject* context() const { return context_; }

    static SerialQueue& socketQueue();

private:
    void runPending();

    QThread thread_;
    BlockRunner* context_;
    // Blocks queued since the thread last took them: a burst of blocks costs the thread one wake-up.
    std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
};
