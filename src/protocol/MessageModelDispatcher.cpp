/*
 * Routes each received message to whoever waits for it. post() tries in turn the held list, the
 * group being gathered on the socket queue, the one-shot reply block waiting under the message's
 * id, and last the handlers of its type. One mutex guards the handlers and group settings, a
 * second the reply blocks, a third the held messages; group_ has none and relies on the socket
 * queue. Handlers and reply blocks run with no mutex held, so they can register, remove or post in
 * turn.
 */
#include "protocol/MessageModelDispatcher.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/SessionScope.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "protocol/MessageModel.h"

#include <algorithm>
#include <exception>

// Key for the handlers of refused messages; it stands in handlerMap_ beside the ordinary type
// texts.
const QString& MessageModelDispatcher::refusedType() {
    static const QString type = QStringLiteral("(refused)");
    return type;
}

// Pending timers hold a bare this, so they are cancelled here. Blocks still waiting are dropped
// without being called.
MessageModelDispatcher::~MessageModelDispatcher() {
    removeAll();
}

// Keeps one registration per type and key. Registering the key again swaps role and handler but
// keeps its place in the calling order; a new key goes last.
void MessageModelDispatcher::regist(const QString& type, HandlerKey key, MessageModelHandler handler,
                                    Role role) {
    // Shared, so that a handler replaced or unregistered while postHandler() is calling it lives
    // on in the copied list until that call is over.
    auto shared = std::make_shared<const MessageModelHandler>(std::move(handler));
    QMutexLocker lock(&handlerMutex_);
    std::vector<Registration>& list = handlerMap_[type];
    auto found =
        std::find_if(list.begin(), list.end(), [key](const Registration& r) { return r.key == key; });
    if (found != list.end()) {
        found->role = role;
        found->handler = std::move(shared);
    } else {
        list.push_back(Registration{key, role, std::move(shared)});
    }
}

// A postHandler() already under way works on its own copy of the list and may still call the
// handler after this returns.
void MessageModelDispatcher::unregist(const QString& type, HandlerKey key) {
    QMutexLocker lock(&handlerMutex_);
    auto it = handlerMap_.find(type);
    if (it == handlerMap_.end()) {
        return;
    }
    auto found = std::find_if(it->begin(), it->end(), [key](const Registration& r) { return r.key == key; });
    if (found != it->end()) {
        it->erase(found);
    }
    if (it->empty()) {
        handlerMap_.erase(it);
    }
}

// The function's address is the key, so the same function registered twice for a type is called
// once per message.
void MessageModelDispatcher::regist(const QString& type, PlainHandler handler, Role role) {
    regist(type, reinterpret_cast<HandlerKey>(handler), handler, role);
}

void MessageModelDispatcher::unregist(const QString& type, PlainHandler handler) {
    unregist(type, reinterpret_cast<HandlerKey>(handler));
}

// Leaves the group settings, the reply blocks and the held messages as they are.
void MessageModelDispatcher::unregistAll() {
    QMutexLocker lock(&handlerMutex_);
    handlerMap_.clear();
}

void MessageModelDispatcher::setGroup(const QStringList& types, GroupScope scope) {
    QMutexLocker lock(&handlerMutex_);
    groupTypes_ = types;
    groupScope_ = std::move(scope);
}

void MessageModelDispatcher::post(const std::shared_ptr<MessageModel>& model, qsizetype lineBytes) {
    if (held(model, lineBytes)) {
        return;
    }
    if (groups(model)) {
        return;
    }
    // This message did not join the group, so the group gathered before it is handled first. With
    // A and B gathered and C of an ungrouped type, the order stays A, B, C.
    if (SerialQueue::socketQueue().isCurrent()) {
        handleGroup();
    }
    // A message taken by its reply block does not reach the handlers of its type.
    if (!postBlock(model)) {
        postHandler(model);
    }
}

// The model must not be null. The answer can be outdated on return: if the block times out
// meanwhile, postBlock() finds none and the message goes to the handlers.
bool MessageModelDispatcher::isReply(const std::shared_ptr<MessageModel>& model) {
    QMutexLocker lock(&blockMutex_);
    return !model->messageId.isEmpty() && blockMap_.contains(model->messageId);
}

void MessageModelDispatcher::hold() {
    QMutexLocker lock(&heldMutex_);
    holding_ = true;
}

bool MessageModelDispatcher::isHolding() const {
    QMutexLocker lock(&heldMutex_);
    return holding_;
}

qsizetype MessageModelDispatcher::heldCount() const {
    QMutexLocker lock(&heldMutex_);
    return qsizetype(held_.size());
}

// One registration with the verdict role is enough to let the whole type through a hold.
bool MessageModelDispatcher::isVerdict(const QString& type) {
    QMutexLocker lock(&handlerMutex_);
    const auto it = handlerMap_.constFind(type);
    return it != handlerMap_.cend() &&
           std::any_of(it->begin(), it->end(), [](const Registration& r) { return r.role == Role::verdict; });
}

// True means the message ends here, either stored for releaseHeld() or dropped past the bound.
bool MessageModelDispatcher::held(const std::shared_ptr<MessageModel>& model, qsizetype lineBytes) {
    if (!model) {
        return false;
    }
    {
        QMutexLocker lock(&heldMutex_);
        if (!holding_) {
            return false;
        }
    }
    // Asked with heldMutex_ released, since both calls take other mutexes; hence the second look
    // at holding_ below. Replies pass so that a request made during the hold gets its answer and
    // not a time-out.
    if (isVerdict(model->type) || isReply(model)) {
        return false;
    }
    QMutexLocker lock(&heldMutex_);
    if (!holding_) {
        return false; // released meanwhile: it goes on now, after what was held
    }
    // Once one is dropped, so is every later one: what is handed over is what came first, with no gap.
    if (heldPast_ > 0 || qsizetype(held_.size()) >= kHeldMessages || heldBytes_ + lineBytes > kHeldBytes) {
        // Logs for the first dropped message only, while the count goes on for the line
        // releaseHeld() writes.
        if (heldPast_++ == 0) {
            Log::info(QStringLiteral("held messages reached their bound (%1, %2 bytes): the next are left to "
                                     "the server")
                          .arg(held_.size())
                          .arg(heldBytes_));
        }
        return true;
    }
    held_.push_back(model);
    heldBytes_ += lineBytes;
    return true;
}

void MessageModelDispatcher::releaseHeld() {
    std::vector<std::shared_ptr<MessageModel>> waiting;
    {
        QMutexLocker lock(&heldMutex_);
        if (!holding_) {
            return;
        }
        // Cleared before the messages are posted again; otherwise held() would put each one
        // straight back into the list.
        holding_ = false;
        waiting.swap(held_);
        heldBytes_ = 0;
        if (heldPast_ > 0) {
            Log::info(QStringLiteral("%1 messages past the bound were left to the server").arg(heldPast_));
        }
        heldPast_ = 0;
    }
    Log::info(QStringLiteral("handing over %1 held messages").arg(waiting.size()));
    // Outside the lock, because post() takes heldMutex_ again. Each message takes the full path,
    // so it can still join a group.
    for (const auto& model : waiting) {
        post(model);
    }
}

void MessageModelDispatcher::dropHeld() {
    std::vector<std::shared_ptr<MessageModel>> dropped;
    {
        QMutexLocker lock(&heldMutex_);
        if (!holding_) {
            return;
        }
        // Ends the hold as releaseHeld() does; whichever of the two comes second finds holding_
        // false and does nothing.
        holding_ = false;
        dropped.swap(held_);
        heldBytes_ = 0;
        heldPast_ = 0;
    }
    Log::info(QStringLiteral("dropped %1 held messages, unacknowledged: the server sends them again")
                  .arg(dropped.size()));
}

// True means the message now waits in group_. Off the socket queue nothing is grouped, which is
// what lets group_ go without a mutex.
bool MessageModelDispatcher::groups(const std::shared_ptr<MessageModel>& model) {
    if (!model || !SerialQueue::socketQueue().isCurrent()) {
        return false;
    }
    {
        QMutexLocker lock(&handlerMutex_);
        if (!groupTypes_.contains(model->type)) {
            return false;
        }
    }
    {
        QMutexLocker lock(&blockMutex_);
        if (!model->messageId.isEmpty() && blockMap_.contains(model->messageId)) {
            return false; // a reply
        }
    }
    group_.push_back(model);
    if (group_.size() == 1) {
        // After the lines that arrived with this one.
        SerialQueue::socketQueue().async([this] { handleGroup(); });
    } else if (int(group_.size()) >= kGroupSize) {
        // A full group does not wait. The call queued by its first message then finds group_ empty
        // and returns, or closes a newer group early.
        handleGroup();
    }
    return true;
}

void MessageModelDispatcher::handleGroup() {
    if (group_.empty()) {
        return;
    }
    std::vector<std::shared_ptr<MessageModel>> group;
    // Emptied before any handler runs, so a message posted by a handler starts a new group and a
    // nested call does not handle these twice.
    group.swap(group_);
    GroupScope scope;
    {
        QMutexLocker lock(&handlerMutex_);
        scope = groupScope_;
    }
    auto handleAll = [&] {
        for (const auto& model : group) {
            postHandler(model);
        }
    };
    // The scope decides whether and when handleAll runs. On false every message is handled below,
    // so handlers can see a message a second time if the scope had already run it.
    if (scope && scope(group, handleAll)) {
        return;
    }
    if (scope) {
        Log::info(QStringLiteral("a group of %1 messages did not take effect whole; handled one by one")
                      .arg(group.size()));
    }
    handleAll();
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
        // Taken out under the lock, so a reply and a time-out cannot both have the block:
        // whichever erases the entry first calls it.
        entry = std::move(*it);
        blockMap_.erase(it);
    }
    // The timer is still 0 when the reply outruns the end of add(); add() then finds the entry
    // gone and cancels the timer itself.
    Clock::instance().cancel(entry.timer);
    // An entry without a block still uses up the reply.
    if (!entry.block) {
        return true;
    }
    if (dispatch::isMainThread()) {
        entry.block(model);
    } else {
        // Queued, not waited for: the socket queue goes on with the next line while the main thread is
        // busy. What a later line hands to the main thread runs after this block, in line order.
        dispatch::runOnMain([block = std::move(entry.block), model] {
            // What a block throws stops at it, as it did while the socket queue waited for it: the
            // main thread's loop goes on, and so does the session.
            try {
                block(model);
            } catch (const std::exception& e) {
                LogLevel::error(QStringLiteral("a reply block failed: %1").arg(QString::fromUtf8(e.what())));
            } catch (...) {
                LogLevel::error(QStringLiteral("a reply block failed with an unknown exception"));
            }
        });
    }
    return true;
}

void MessageModelDispatcher::postHandler(const std::shared_ptr<MessageModel>& model) {
    if (!model || model->type.isEmpty()) {
        return;
    }
    std::vector<Registration> handlers;
    {
        QMutexLocker lock(&handlerMutex_);
        // A refused message of type "x" goes to the handlers under "(refused)" and not to those of
        // "x". The list is copied, so changes made by a handler count from the next message on.
        handlers = handlerMap_.value(model->refused() ? refusedType() : model->type);
    }
    for (const Registration& registration : handlers) {
        (*registration.handler)(model);
    }
}

// Applies to blocks added from now on; those already waiting keep the scope they were bound to.
void MessageModelDispatcher::bindTo(std::shared_ptr<SessionScope> scope) {
    QMutexLocker lock(&blockMutex_);
    scope_ = std::move(scope);
}

void MessageModelDispatcher::add(const QString& messageId, ReplyBlock block, int timeoutSeconds) {
    quint64 serial;
    Clock::TimerId replaced = 0;
    {
        QMutexLocker lock(&blockMutex_);
        // A reply or time-out that comes after the agent's session ended is not his next session's.
        if (block && scope_) {
            block = scope_->bind(std::move(block));
        }
        // Tells apart two registrations under one id. If serial 1 is replaced by serial 2, a late
        // timer of the first finds 2 and leaves the new block alone.
        serial = ++nextSerial_;
        // An entry already under this id is overwritten, and its block is never called.
        MessageModelBlockWrapper& entry = blockMap_[messageId];
        replaced = entry.timer;
        entry = MessageModelBlockWrapper{std::move(block), 0, serial};
    }
    if (replaced != 0) {
        Clock::instance().cancel(replaced);
    }
    // The entry is in the table before its timer exists, so a reply can never
    // miss it; a timer whose entry has gone meanwhile is cancelled at once.
    // The clock it is measured on may not be the one installed when the dispatcher goes, which then cancels
    // nothing there: a time-out that finds the dispatcher gone does nothing.
    const Clock::TimerId timer = Clock::instance().schedule(
        qint64(timeoutSeconds) * 1000, [this, alive = std::weak_ptr<const bool>(alive_), messageId, serial] {
            if (alive.lock()) {
                timedOut(messageId, serial);
            }
        });
    // Stays true when a reply, a removal or another add() under the same id came before the timer
    // could be stored.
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
        // Null tells the block that no reply came in time.
        entry.block(nullptr);
    }
}

// Drops the block without calling it. One that postBlock() has already taken out and queued for
// the main thread still runs.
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
            // Collected under the lock and cancelled after it; a time-out that fires in between
            // finds no entry and returns.
            timers.append(entry.timer);
        }
        blockMap_.clear();
    }
    for (Clock::TimerId timer : timers) {
        Clock::instance().cancel(timer);
    }
}
