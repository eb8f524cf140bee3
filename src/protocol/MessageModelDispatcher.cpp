#include "protocol/MessageModelDispatcher.h"

#include "platform/dispatch/Dispatch.h"
#include "protocol/MessageModel.h"

#include <algorithm>

MessageModelDispatcher& MessageModelDispatcher::sharedMessageModelDispatcher() {
    static MessageModelDispatcher* dispatcher = new MessageModelDispatcher;
    return *dispatcher;
}

MessageModelDispatcher::~MessageModelDispatcher() {
    removeAll();
}

void MessageModelDispatcher::regist(const QString& type, MessageModelHandler handler) {
    QMutexLocker lock(&handlerMutex_);
    std::vector<MessageModelHandler>& list = handlerMap_[type];
    if (std::find(list.begin(), list.end(), handler) == list.end()) {
        list.push_back(handler);
    }
}

void MessageModelDispatcher::unregist(const QString& type, MessageModelHandler handler) {
    QMutexLocker lock(&handlerMutex_);
    auto it = handlerMap_.find(type);
    if (it == handlerMap_.end()) {
        return;
    }
    auto found = std::find(it->begin(), it->end(), handler);
    if (found != it->end()) {
        it->erase(found);
    }
    if (it->empty()) {
        handlerMap_.erase(it);
    }
}

void MessageModelDispatcher::unregistAll() {
    QMutexLocker lock(&handlerMutex_);
    handlerMap_.clear();
}

void MessageModelDispatcher::post(const std::shared_ptr<MessageModel>& model) {
    if (!postBlock(model)) {
        postHandler(model);
    }
}

bool MessageModelDispatcher::postBlock(const std::shared_ptr<MessageModel>& model) {
    if (!model || model->messageId.isEmpty()) {
        return false;
    }
    MessageModelBlockWrapper entry;
    {
        QMutexLocker lock(&blockMutex_);
        auto it = blockMap_.find(model->messageId);
        if (it == blockMap_.end()) {
            return false;
        }
        entry = std::move(*it);
        blockMap_.erase(it);
    }
    Clock::instance().cancel(entry.timer);
    if (entry.block) {
        dispatch::runOnMainSync([&] { entry.block(model); });
    }
    return true;
}

void MessageModelDispatcher::postHandler(const std::shared_ptr<MessageModel>& model) {
    if (!model || model->type.isEmpty()) {
        return;
    }
    std::vector<MessageModelHandler> handlers;
    {
        QMutexLocker lock(&handlerMutex_);
        handlers = handlerMap_.value(model->type);
    }
    for (MessageModelHandler handler : handlers) {
        handler(model);
    }
}

void MessageModelDispatcher::add(const QString& messageId, ReplyBlock block, int timeoutSeconds) {
    quint64 serial;
    Clock::TimerId replaced = 0;
    {
        QMutexLocker lock(&blockMutex_);
        serial = ++nextSerial_;
        MessageModelBlockWrapper& entry = blockMap_[messageId];
        replaced = entry.timer;
        entry = MessageModelBlockWrapper{std::move(block), 0, serial};
    }
    if (replaced != 0) {
        Clock::instance().cancel(replaced);
    }
    // The entry is in the table before its timer exists, so a reply can never
    // miss it; a timer whose entry has gone meanwhile is cancelled at once.
    const Clock::TimerId timer = Clock::instance().schedule(
        qint64(timeoutSeconds) * 1000, [this, messageId, serial] { timedOut(messageId, serial); });
    bool stale = true;
    {
        QMutexLocker lock(&blockMutex_);
        auto it = blockMap_.find(messageId);
        if (it != blockMap_.end() && it->serial == serial) {
            it->timer = timer;
            stale = false;
        }
    }
    if (stale) {
        Clock::instance().cancel(timer);
    }
}

void MessageModelDispatcher::timedOut(const QString& messageId, quint64 serial) {
    MessageModelBlockWrapper entry;
    {
        QMutexLocker lock(&blockMutex_);
        auto it = blockMap_.find(messageId);
        if (it == blockMap_.end() || it->serial != serial) {
            return;
        }
        entry = std::move(*it);
        blockMap_.erase(it);
    }
    // Clock runs its blocks on the main thread already.
    if (entry.block) {
        entry.block(nullptr);
    }
}

void MessageModelDispatcher::remove(const QString& messageId) {
    Clock::TimerId timer = 0;
    {
        QMutexLocker lock(&blockMutex_);
        auto it = blockMap_.find(messageId);
        if (it == blockMap_.end()) {
            return;
        }
        timer = it->timer;
        blockMap_.erase(it);
    }
    Clock::instance().cancel(timer);
}

void MessageModelDispatcher::removeAll() {
    QList<Clock::TimerId> timers;
    {
        QMutexLocker lock(&blockMutex_);
        for (const MessageModelBlockWrapper& entry : std::as_const(blockMap_)) {
            timers.append(entry.timer);
        }
        blockMap_.clear();
    }
    for (Clock::TimerId timer : timers) {
        Clock::instance().cancel(timer);
    }
}
