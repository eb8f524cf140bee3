#pragma once

#include "platform/dispatch/Clock.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class SessionScope;

class MessageModel;

// Routes every received envelope: a reply goes to the block waiting for its
// message id, anything else to the handlers registered for its type.
class MessageModelDispatcher {
public:
    // A handler may carry what it works for (a session's handlers are bound to that session).
    using MessageModelHandler = std::function<void(const std::shared_ptr<MessageModel>&)>;
    // What a registration is known by: registering under a key the type already has replaces that
    // handler in its place, so the same handler registered twice for a type runs once.
    using HandlerKey = const void*;
    // A plain function is its own key.
    using PlainHandler = void (*)(const std::shared_ptr<MessageModel>&);
    // Receives the reply, or nullptr when the reply is overdue.
    using ReplyBlock = std::function<void(const std::shared_ptr<MessageModel>&)>;

    MessageModelDispatcher() = default;
    // Drops the pending replies without calling their blocks. On the main thread, where the time-outs run,
    // or once none can run.
    ~MessageModelDispatcher();
    MessageModelDispatcher(const MessageModelDispatcher&) = delete;
    MessageModelDispatcher& operator=(const MessageModelDispatcher&) = delete;

    // A refused message (MessageModel::refused(): for its number, or for an identifier too long) goes to
    // the handlers registered under this name instead of its type's: no other handler sees it.
    static const QString& refusedType();

    // What a type's messages are to the session, as whoever registers a handler for it says. A verdict ends
    // or judges the session: the sign-in's answer, the server's word on the session (signed in elsewhere,
    // sign in again), a refusal, the link's own failure. It never waits while the dispatcher holds, nor is it
    // dropped with what waited: nothing of it is the server's to send again, and a session that went on
    // waiting for it would stay signed in when it has ended. An ordinary message may wait.
    enum class Role { ordinary, verdict };

    // The handler table may change from any thread, also while a message is delivered:
    // a delivery in progress goes on with the handlers it started with.
    void regist(const QString& type, HandlerKey key, MessageModelHandler handler, Role role);
    void unregist(const QString& type, HandlerKey key);
    void regist(const QString& type, PlainHandler handler, Role role);
    void unregist(const QString& type, PlainHandler handler);
    void unregistAll();

    // Runs the handlers of a group of messages, answering whether the group took effect whole.
    using GroupScope = std::function<bool(const std::vector<std::shared_ptr<MessageModel>>& group,
                                          const std::function<void()>& handleAll)>;
    // Messages of these types that arrive one after another on the socket queue are handled as a
    // group, inside the scope, once the socket queue has read what arrived with them (at most
    // kGroupSize at a time); a message of any other type, a reply or a call from another thread
    // first has the waiting group handled. A group that does not take effect whole is handled again
    // one message at a time. No types: every message is handled on its own.
    void setGroup(const QStringList& types, GroupScope scope);
    static constexpr int kGroupSize = 256;

    // Delivers to the waiting reply block, or else to the type's handlers. Called
    // on the socket queue: a reply block is queued to the main thread (the caller
    // does not wait for it, so the next line may be handled before it has run; on
    // the main thread it runs at once), handlers run on the calling thread in
    // registration order. lineBytes: the size of the line it was read from, which
    // holding counts (0 for a message made here).
    void post(const std::shared_ptr<MessageModel>& model, qsizetype lineBytes = 0);

    // Holding: what would go to the handlers waits, in the order it came, until releaseHeld hands it
    // to them ahead of anything newer, or dropHeld drops it unhandled (so unacknowledged: the server
    // keeps it and sends it again at the next sign-in). Replies still go to their blocks, and a verdict (a
    // message whose type has a handler registered as Role::verdict) to its handlers, at once. At most
    // kHeldMessages messages of kHeldBytes of lines wait; from the first that does not fit, what comes is
    // dropped unhandled in the same way, and logged. Any thread.
    static constexpr qsizetype kHeldMessages = 10000;
    static constexpr qsizetype kHeldBytes = 64 * 1024 * 1024;
    void hold();
    bool isHolding() const;
    qsizetype heldCount() const;
    // Socket queue only, so that nothing newer slips ahead of what waited.
    void releaseHeld();
    // Any thread: what comes after it is no longer held.
    void dropHeld();
    // Answers whether a waiting reply took the envelope.
    bool postBlock(const std::shared_ptr<MessageModel>& model);
    void postHandler(const std::shared_ptr<MessageModel>& model);

    // The scope of the work the link serves (a signed-in agent's): a reply block added from now on runs
    // only while it lasts, so a reply or time-out that comes after that agent's session ended is not the
    // next one's. Without one (the default) a block always runs. Any thread.
    void bindTo(std::shared_ptr<SessionScope> scope);
    // Waits for the reply carrying this message id, for the given seconds (measured by
    // Clock, on the main loop). The block runs once, on the main thread: with the reply,
    // or with nullptr when it is overdue. A later wait for the same id replaces this one.
    void add(const QString& messageId, ReplyBlock block, int timeoutSeconds);
    // Stops waiting without calling the block.
    void remove(const QString& messageId);
    void removeAll();

private:
    struct MessageModelBlockWrapper {
        ReplyBlock block;
        Clock::TimerId timer = 0;
        quint64 serial = 0;
    };

    struct Registration {
        HandlerKey key = nullptr;
        Role role = Role::ordinary;
        // Shared, so that a delivery copies the table cheaply.
        std::shared_ptr<const MessageModelHandler> handler;
    };

    // Whether a handler registered for the type now says its messages are verdicts.
    bool isVerdict(const QString& type);
    void timedOut(const QString& messageId, quint64 serial);
    bool groups(const std::shared_ptr<MessageModel>& model);
    // Keeps the message while holding; answers whether it was kept (or dropped past the bound).
    bool held(const std::shared_ptr<MessageModel>& model, qsizetype lineBytes);
    bool isReply(const std::shared_ptr<MessageModel>& model);
    // Handles the waiting group; socket queue only.
    void handleGroup();

    QMutex handlerMutex_;
    QHash<QString, std::vector<Registration>> handlerMap_;
    QStringList groupTypes_;                           // guarded by handlerMutex_
    GroupScope groupScope_;                            // guarded by handlerMutex_
    std::vector<std::shared_ptr<MessageModel>> group_; // socket queue only
    mutable QMutex heldMutex_;
    bool holding_ = false;                            // guarded by heldMutex_
    std::vector<std::shared_ptr<MessageModel>> held_; // guarded by heldMutex_
    qsizetype heldBytes_ = 0;                         // guarded by heldMutex_
    qsizetype heldPast_ = 0;                          // guarded by heldMutex_
    QMutex blockMutex_;
    std::shared_ptr<SessionScope> scope_; // guarded by blockMutex_
    QHash<QString, MessageModelBlockWrapper> blockMap_;
    quint64 nextSerial_ = 0;
    // Gone with the dispatcher: a time-out whose cancel missed it (another clock installed by then) sees it.
    const std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};
