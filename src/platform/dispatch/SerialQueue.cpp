#include "platform/dispatch/SerialQueue.h"

SerialQueue::SerialQueue(const QString& name) : context_(new QObject) {
    thread_.setObjectName(name);
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

SerialQueue::~SerialQueue() {
    thread_.quit();
    thread_.wait();
}

void SerialQueue::async(std::function<void()> block) {
    QMetaObject::invokeMethod(context_, std::move(block), Qt::QueuedConnection);
}

bool SerialQueue::isCurrent() const {
    return QThread::currentThread() == &thread_;
}

SerialQueue& SerialQueue::socketQueue() {
    static SerialQueue* queue = new SerialQueue(QStringLiteral("socket-queue"));
    return *queue;
}
