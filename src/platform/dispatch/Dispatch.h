#pragma once

#include <QtGlobal>

#include <functional>

class QThreadPool;

// The main queue and the global pool. The main queue is the Qt main loop; the
// global pool has as many threads as cores and never grows, so work handed to
// it must not block on I/O or wait for another thread.
namespace dispatch {

using Block = std::function<void()>;

bool isMainThread();

// Queues the block on the main loop; it runs after the caller's current event.
void runOnMain(Block block);

// Runs the block now when called on the main thread, else runs it on the main
// loop and returns once it has run. Never call it while holding something the
// main thread may wait for.
void runOnMainSync(const Block& block);

// Runs the block on the main loop after the delay, measured by the clock.
void runOnMainAfter(qint64 delayMs, Block block);

// Runs the block on the global pool.
void runOnPool(Block block);

// Runs the block on a pool of a part's own (one whose work waits on the disk, which the global pool's must
// not), handed over to the thread that runs it as the global pool's blocks are. A block the pool drops
// unrun (QThreadPool::clear) is destroyed where it is dropped.
void runOnPool(QThreadPool& pool, Block block);

QThreadPool& globalPool();

} // namespace dispatch
