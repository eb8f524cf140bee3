#pragma once

#include <QObject>

#include <functional>

// Runs blocks posted to it on its own thread's event loop, each after the events posted before it.
// The block travels in an event of ours rather than in a queued functor call, and is handed over
// explicitly, so that ThreadSanitizer sees the hand-over that otherwise happens inside Qt (which is
// not built with it).
class BlockRunner : public QObject {
public:
    using QObject::QObject;

    // Callable from any thread.
    void post(std::function<void()> block);

protected:
    bool event(QEvent* event) override;
};

namespace dispatch {

// Marks the object as handed to another thread; the thread that takes it over calls takeOver first.
// No-ops unless built with ThreadSanitizer.
void handOver(const void* object);
void takeOver(const void* object);

} // namespace dispatch
