#include "platform/dispatch/BlockRunner.h"

#include <QCoreApplication>
#include <QEvent>

#if defined(__SANITIZE_THREAD__)
#define QW_TSAN_ANNOTATE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QW_TSAN_ANNOTATE 1
#endif
#endif

#ifdef QW_TSAN_ANNOTATE
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace dispatch {

void handOver(const void* object) {
#ifdef QW_TSAN_ANNOTATE
    __tsan_release(const_cast<void*>(object));
#else
    Q_UNUSED(object);
#endif
}

void takeOver(const void* object) {
#ifdef QW_TSAN_ANNOTATE
    __tsan_acquire(const_cast<void*>(object));
#else
    Q_UNUSED(object);
#endif
}

} // namespace dispatch

namespace {

const QEvent::Type kBlockEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class BlockEvent : public QEvent {
public:
    explicit BlockEvent(std::function<void()> block) : QEvent(kBlockEvent), block(std::move(block)) {}
    // An event that never ran (its thread ended first) is still taken over before it is destroyed.
    ~BlockEvent() override { dispatch::takeOver(this); }
    std::function<void()> block;
};

} // namespace

void BlockRunner::post(std::function<void()> block) {
    auto* event = new BlockEvent(std::move(block));
    dispatch::handOver(event);
    QCoreApplication::postEvent(this, event);
}

bool BlockRunner::event(QEvent* event) {
    // Before the first read of the event: a block event was handed over by the thread that made it.
    dispatch::takeOver(event);
    if (event->type() != kBlockEvent) {
        return QObject::event(event);
    }
    auto* posted = static_cast<BlockEvent*>(event);
    // Moved out, so that what the block holds is released here and not where Qt deletes the event.
    const std::function<void()> block = std::move(posted->block);
    block();
    return true;
}
