#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/ManualClock.h"
#include "protocol/MessageModel.h"
#include "protocol/MessageModelDispatcher.h"

#include "testmain/TestSupport.h"

#include <QMutex>
#include <QStringList>

#include <atomic>
#include <gtest/gtest.h>

namespace {

using Role = MessageModelDispatcher::Role;

// Handlers write into one journal.
QMutex journalMutex;
QStringList journal;

void note(const QString& entry) {
    QMutexLocker lock(&journalMutex);
    journal.append(entry);
}

QStringList takeJournal() {
    QMutexLocker lock(&journalMutex);
    return std::exchange(journal, {});
}

void first(const std::shared_ptr<MessageModel>& m) {
    note(QStringLiteral("first:") + m->type);
}
void second(const std::shared_ptr<MessageModel>& m) {
    note(QStringLiteral("second:") + m->type);
}
void third(const std::shared_ptr<MessageModel>& m) {
    note(QStringLiteral("third:") + m->type);
}

MessageModelDispatcher* selfRemovingTarget = nullptr;
void removesItself(const std::shared_ptr<MessageModel>& m) {
    note(QStringLiteral("removesItself"));
    selfRemovingTarget->unregist(m->type, removesItself);
    selfRemovingTarget->unregist(m->type, second);
}

std::shared_ptr<MessageModel> envelope(const QString& type, const QString& id = QString()) {
    auto model = std::make_shared<MessageModel>();
    model->type = type;
    model->messageId = id;
    return model;
}

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setInstance(&clock);
        takeJournal();
    }
    void TearDown() override { Clock::setInstance(nullptr); }

    ManualClock clock;
    MessageModelDispatcher dispatcher;
};

} // namespace

TEST_F(DispatcherTest, HandlersRunOncePerEnvelopeInRegistrationOrder) {
    dispatcher.regist("org", second, Role::ordinary);
    dispatcher.regist("org", first, Role::ordinary);
    dispatcher.regist("org", second, Role::ordinary);
    dispatcher.regist("org", third, Role::ordinary);
    dispatcher.regist("status", first, Role::ordinary);
    dispatcher.post(envelope("org"));
    EXPECT_EQ(takeJournal(), (QStringList{"second:org", "first:org", "third:org"}));

    dispatcher.unregist("org", first);
    dispatcher.unregist("org", removesItself); // never registered: nothing changes
    dispatcher.unregist("nothing", first);
    dispatcher.post(envelope("org"));
    EXPECT_EQ(takeJournal(), (QStringList{"second:org", "third:org"}));

    // A type whose last handler went has no entry; an envelope without a type reaches nobody.
    dispatcher.unregist("status", first);
    dispatcher.post(envelope("status"));
    dispatcher.post(envelope(QString()));
    EXPECT_TRUE(takeJournal().isEmpty());
}

// A handler that carries what it works for is known by its key: registering the key again for a type
// replaces the handler in its place, and the key alone unregisters it.
TEST_F(DispatcherTest, AKeyRegisteredAgainReplacesItsHandlerInPlace) {
    const int keyA = 0;
    const int keyB = 0;
    const auto saying = [](QString word) {
        return [word](const std::shared_ptr<MessageModel>& m) { note(word + QStringLiteral(":") + m->type); };
    };
    dispatcher.regist("org", &keyA, saying("a1"), Role::ordinary);
    dispatcher.regist("org", first, Role::ordinary);
    dispatcher.regist("org", &keyB, saying("b"), Role::ordinary);
    dispatcher.regist("org", &keyA, saying("a2"), Role::ordinary);
    dispatcher.post(envelope("org"));
    EXPECT_EQ(takeJournal(), (QStringList{"a2:org", "first:org", "b:org"}));

    dispatcher.unregist("org", &keyA);
    dispatcher.unregist("status", &keyB); // not registered for that type: nothing changes
    dispatcher.post(envelope("org"));
    EXPECT_EQ(takeJournal(), (QStringList{"first:org", "b:org"}));
}

TEST_F(DispatcherTest, AHandlerChangingTheTableDoesNotDisturbTheDeliveryInProgress) {
    selfRemovingTarget = &dispatcher;
    dispatcher.regist("org", removesItself, Role::ordinary);
    dispatcher.regist("org", second, Role::ordinary);
    dispatcher.post(envelope("org"));
    EXPECT_EQ(takeJournal(), (QStringList{"removesItself", "second:org"}));
    dispatcher.post(envelope("org"));
    EXPECT_TRUE(takeJournal().isEmpty());
}

TEST_F(DispatcherTest, AReplyGoesToItsBlockOnlyAndOnlyOnce) {
    dispatcher.regist("search", first, Role::ordinary);
    int calls = 0;
    std::shared_ptr<MessageModel> received;
    dispatcher.add(
        "ID-1", [&](const std::shared_ptr<MessageModel>& m) { ++calls, received = m; }, 30);
    auto reply = envelope("search", "ID-1");
    dispatcher.post(reply);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, reply);
    EXPECT_TRUE(takeJournal().isEmpty());

    // The entry is gone: neither a second reply nor the time-out reaches the block.
    dispatcher.post(reply);
    clock.advance(31000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(takeJournal(), QStringList{"first:search"});
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(DispatcherTest, AnOverdueReplyGetsNothingAndALateOneGoesToTheHandlers) {
    dispatcher.regist("org_new", first, Role::ordinary);
    QList<bool> results;
    dispatcher.add(
        "ID-1", [&](const std::shared_ptr<MessageModel>& m) { results.append(m != nullptr); }, 30);
    clock.advance(29999);
    EXPECT_TRUE(results.isEmpty());
    clock.advance(1);
    EXPECT_EQ(results, QList<bool>{false});
    clock.advance(60000);
    EXPECT_EQ(results, QList<bool>{false});

    dispatcher.post(envelope("org_new", "ID-1"));
    EXPECT_EQ(takeJournal(), QStringList{"first:org_new"});
}

TEST_F(DispatcherTest, RemovedAndReplacedWaitsCallNothing) {
    int firstCalls = 0;
    int secondCalls = 0;
    dispatcher.add(
        "ID-1", [&](const std::shared_ptr<MessageModel>&) { ++firstCalls; }, 30);
    dispatcher.add(
        "ID-1", [&](const std::shared_ptr<MessageModel>&) { ++secondCalls; }, 8);
    dispatcher.add(
        "ID-2", [&](const std::shared_ptr<MessageModel>&) { ++firstCalls; }, 30);
    dispatcher.remove("ID-2");
    dispatcher.remove("unknown");
    clock.advance(8000);
    EXPECT_EQ(secondCalls, 1);
    clock.advance(30000);
    EXPECT_EQ(firstCalls, 0);

    dispatcher.add(
        "ID-3", [&](const std::shared_ptr<MessageModel>&) { ++firstCalls; }, 30);
    dispatcher.removeAll();
    clock.advance(30000);
    EXPECT_EQ(firstCalls, 0);
}

// A session made while one clock is installed may end while another is (a test's own clock, the system's):
// the waits of a dispatcher that is gone call nothing on the clock they were measured on.
TEST_F(DispatcherTest, AGoneDispatchersWaitsCallNothingWhicheverClockIsInstalledAsItGoes) {
    int calls = 0;
    auto going = std::make_unique<MessageModelDispatcher>();
    going->add(
        "ID-1", [&](const std::shared_ptr<MessageModel>&) { ++calls; }, 30);
    ManualClock other;
    Clock::setInstance(&other);
    going.reset();
    Clock::setInstance(&clock);
    clock.advance(30000);
    EXPECT_EQ(calls, 0);
}

TEST_F(DispatcherTest, InternalErrorsWithoutIdGoToTheirHandlers) {
    dispatcher.regist("client_internal_error", first, Role::ordinary);
    dispatcher.add(
        QString(), [](const std::shared_ptr<MessageModel>&) { FAIL(); }, 30);
    dispatcher.post(envelope("client_internal_error"));
    EXPECT_EQ(takeJournal(), QStringList{"first:client_internal_error"});
    dispatcher.removeAll();
}

TEST_F(DispatcherTest, ReplyBlocksRunOnTheMainThreadWithoutHoldingUpTheSocketQueue) {
    dispatcher.regist("status", first, Role::ordinary);
    // Shared with the reply block, which may come after this test when the wait runs out.
    struct Reply {
        std::atomic<bool> onMain{false};
        std::atomic<bool> done{false};
    };
    const auto reply = std::make_shared<Reply>();
    dispatcher.add(
        "ID-1",
        [reply](const std::shared_ptr<MessageModel>&) {
            reply->onMain = dispatch::isMainThread();
            reply->done = true;
        },
        30);
    // The reply and the line after it, while the main thread handles no events.
    ASSERT_TRUE(testsupport::runOnSocketQueueWhileMainIsBusy([&] {
        dispatcher.post(envelope("search", "ID-1"));
        dispatcher.post(envelope("status"));
    }));
    EXPECT_FALSE(reply->done.load());
    EXPECT_EQ(takeJournal(), QStringList{"first:status"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return reply->done.load(); }));
    EXPECT_TRUE(reply->onMain);
}

TEST_F(DispatcherTest, RegistrationFromManyThreadsWhileDelivering) {
    std::atomic<int> done{0};
    for (int t = 0; t < 4; ++t) {
        dispatch::runOnPool([&] {
            for (int i = 0; i < 200; ++i) {
                dispatcher.regist("org", first, Role::ordinary);
                dispatcher.regist("org", second, Role::ordinary);
                dispatcher.post(envelope("org"));
                dispatcher.unregist("org", first);
            }
            ++done;
        });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load() == 4; }));
    dispatcher.unregistAll();
    takeJournal();
    dispatcher.post(envelope("org"));
    EXPECT_TRUE(takeJournal().isEmpty());
}

namespace {

// Runs the block on the socket queue and waits until the socket queue has done everything
// queued by then, the groups it scheduled included.
void onSocketQueue(const std::function<void()>& block) {
    ASSERT_TRUE(testsupport::runOnSocketQueue(block));
    ASSERT_TRUE(testsupport::runOnSocketQueue([] {}));
}

} // namespace

TEST_F(DispatcherTest, GroupedTypesAreHandledTogetherAfterWhatArrivedWithThem) {
    dispatcher.regist("chat_message", first, Role::ordinary);
    dispatcher.regist("single_notice", first, Role::ordinary);
    bool takesEffect = true;
    dispatcher.setGroup(
        {QStringLiteral("chat_message")},
        [&](const std::vector<std::shared_ptr<MessageModel>>&, const std::function<void()>& handleAll) {
            note(QStringLiteral("group"));
            handleAll();
            note(QStringLiteral("end"));
            return takesEffect;
        });
    const QString chat = QStringLiteral("first:chat_message");
    const QString notice = QStringLiteral("first:single_notice");
    struct Case {
        const char* what;
        QStringList types;      // posted one after another in one turn of the socket queue
        QStringList duringTurn; // handled before the turn ends
        QStringList afterTurn;  // handled once the socket queue has read what came with them
    } cases[] = {
        {"a run waits for the end of the turn",
         {"chat_message", "chat_message", "chat_message"},
         {},
         {"group", chat, chat, chat, "end"}},
        {"another type first has the waiting run handled",
         {"chat_message", "chat_message", "single_notice", "chat_message"},
         {"group", chat, chat, "end", notice},
         {"group", chat, "end"}},
        {"a type without a group is handled at once", {"single_notice"}, {notice}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        takeJournal();
        QStringList duringTurn;
        onSocketQueue([&] {
            for (const QString& type : c.types) {
                dispatcher.post(envelope(type));
            }
            duringTurn = takeJournal();
        });
        EXPECT_EQ(duringTurn, c.duringTurn);
        EXPECT_EQ(takeJournal(), c.afterTurn);
    }

    // A long run is cut into groups of at most kGroupSize.
    onSocketQueue([&] {
        for (int i = 0; i < MessageModelDispatcher::kGroupSize + 6; ++i) {
            dispatcher.post(envelope("chat_message"));
        }
    });
    const QStringList journal = takeJournal();
    EXPECT_EQ(journal.count(QStringLiteral("group")), 2);
    EXPECT_EQ(journal.indexOf(QStringLiteral("end")), MessageModelDispatcher::kGroupSize + 1);
    EXPECT_EQ(journal.count(chat), MessageModelDispatcher::kGroupSize + 6);

    // A run that does not take effect whole is handled again, one message at a time.
    takesEffect = false;
    onSocketQueue([&] {
        dispatcher.post(envelope("chat_message"));
        dispatcher.post(envelope("chat_message"));
    });
    EXPECT_EQ(takeJournal(), (QStringList{"group", chat, chat, "end", chat, chat}));
}

TEST_F(DispatcherTest, RepliesAndOtherThreadsAreNeverGrouped) {
    dispatcher.regist("chat_message", first, Role::ordinary);
    int scopes = 0;
    dispatcher.setGroup(
        {QStringLiteral("chat_message")},
        [&](const std::vector<std::shared_ptr<MessageModel>>&, const std::function<void()>& handleAll) {
            ++scopes;
            handleAll();
            return true;
        });
    // From the main thread: at once.
    dispatcher.post(envelope("chat_message"));
    EXPECT_EQ(takeJournal(), QStringList{"first:chat_message"});
    // A reply goes to its block, handed to the main thread at once, also on the socket queue.
    std::atomic<bool> replied{false};
    dispatcher.add(
        "ID-7", [&](const std::shared_ptr<MessageModel>&) { replied = true; }, 30);
    onSocketQueue([&] { dispatcher.post(envelope("chat_message", "ID-7")); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return replied.load(); }));
    EXPECT_EQ(scopes, 0);
    EXPECT_TRUE(takeJournal().isEmpty());
}

// While held, what is for the handlers waits in the order it came, and a release hands it over ahead of what
// comes next; replies and the link's own failure are not held back. Dropped, it is never handled; past the
// bound, the newest are dropped the same way.
TEST_F(DispatcherTest, HeldMessagesWaitInOrderForTheirReleaseOrAreDropped) {
    dispatcher.regist("chat_message", first, Role::ordinary);
    dispatcher.regist("single_notice", first, Role::ordinary);
    // What ends or judges the session.
    const QStringList neverHeld = {"auth_result", "server_msg", "failure", "client_internal_error"};
    for (const QString& type : neverHeld) {
        dispatcher.regist(type, first, Role::verdict);
    }
    int replies = 0;
    dispatcher.add(
        "ID-9", [&](const std::shared_ptr<MessageModel>&) { ++replies; }, 30);
    const auto chat = [](const QString& text) {
        auto model = envelope("chat_message");
        model->gid = text;
        return model;
    };
    QStringList handled;
    dispatcher.regist(
        "chat_message", reinterpret_cast<MessageModelDispatcher::HandlerKey>(&handled),
        [&handled](const std::shared_ptr<MessageModel>& m) { handled.append(m->gid); }, Role::ordinary);

    dispatcher.hold();
    onSocketQueue([&] {
        dispatcher.post(chat("1"));
        dispatcher.post(envelope("single_notice"));
        dispatcher.post(envelope("search", "ID-9"));
        for (const QString& type : neverHeld) {
            dispatcher.post(envelope(type));
        }
        dispatcher.post(chat("2"));
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return replies == 1; })) << "a reply is not held";
    EXPECT_EQ(takeJournal(), (QStringList{"first:auth_result", "first:server_msg", "first:failure",
                                          "first:client_internal_error"}))
        << "nor what ends or judges the session";
    EXPECT_EQ(dispatcher.heldCount(), 3);
    onSocketQueue([&] {
        dispatcher.releaseHeld();
        dispatcher.post(chat("3"));
    });
    EXPECT_EQ(handled, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(takeJournal(), (QStringList{"first:chat_message", "first:single_notice", "first:chat_message",
                                          "first:chat_message"}));
    EXPECT_FALSE(dispatcher.isHolding());

    // Dropped: never handled, and what comes after is handled as it comes.
    handled.clear();
    dispatcher.hold();
    onSocketQueue([&] {
        dispatcher.post(chat("4"));
        dispatcher.dropHeld();
        dispatcher.post(chat("5"));
    });
    EXPECT_EQ(handled, QStringList{"5"});
    takeJournal();

    // The bound, by count and by the size of the lines.
    handled.clear();
    dispatcher.hold();
    onSocketQueue([&] {
        for (qsizetype i = 0; i < MessageModelDispatcher::kHeldMessages + 2; ++i) {
            dispatcher.post(chat(QString::number(i)));
        }
    });
    EXPECT_EQ(dispatcher.heldCount(), MessageModelDispatcher::kHeldMessages);
    onSocketQueue([&] { dispatcher.releaseHeld(); });
    ASSERT_EQ(handled.size(), MessageModelDispatcher::kHeldMessages);
    EXPECT_EQ(handled.last(), QString::number(MessageModelDispatcher::kHeldMessages - 1))
        << "the oldest kept";
    handled.clear();
    dispatcher.hold();
    onSocketQueue([&] {
        dispatcher.post(chat("big"), MessageModelDispatcher::kHeldBytes - 10);
        dispatcher.post(chat("too much"), 11);
        dispatcher.post(chat("small"), 10);
        dispatcher.releaseHeld();
    });
    EXPECT_EQ(handled, QStringList{"big"}) << "nothing after the first that did not fit";
    takeJournal();
}

// Whether a message waits while held is what its type's handlers were registered as, not its type's name: a
// type the dispatcher never heard of is a verdict when its handler says so, a well-known one ordinary when
// its handler says that. One verdict among the type's handlers is enough; the role goes with the
// registration, replaced or removed with it.
TEST_F(DispatcherTest, WhatWaitsWhileHeldIsWhatItsHandlersWereRegisteredAs) {
    const int key = 0; // a second registration of the same handler, under a key of its own
    const auto keyed = [](const QString& type) {
        return [type](const std::shared_ptr<MessageModel>&) { note(QStringLiteral("keyed:") + type); };
    };
    const struct {
        const char* what;
        const char* type;
        std::function<void(MessageModelDispatcher&)> registrations;
        bool atOnce;
    } rows[] = {
        {"a new type its handler calls a verdict", "session_closed",
         [](MessageModelDispatcher& d) { d.regist("session_closed", first, Role::verdict); }, true},
        {"a well-known type its handler calls ordinary", "auth_result",
         [](MessageModelDispatcher& d) { d.regist("auth_result", first, Role::ordinary); }, false},
        {"one verdict among ordinary handlers", "session_closed",
         [&](MessageModelDispatcher& d) {
             d.regist("session_closed", first, Role::ordinary);
             d.regist("session_closed", &key, keyed("session_closed"), Role::verdict);
         },
         true},
        {"a verdict registered again as ordinary", "session_closed",
         [](MessageModelDispatcher& d) {
             d.regist("session_closed", first, Role::verdict);
             d.regist("session_closed", first, Role::ordinary);
         },
         false},
        {"the verdict's handler gone, an ordinary one left", "session_closed",
         [&](MessageModelDispatcher& d) {
             d.regist("session_closed", first, Role::ordinary);
             d.regist("session_closed", &key, keyed("session_closed"), Role::verdict);
             d.unregist("session_closed", &key);
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MessageModelDispatcher fresh;
        row.registrations(fresh);
        fresh.hold();
        onSocketQueue([&] { fresh.post(envelope(row.type)); });
        EXPECT_EQ(fresh.heldCount(), row.atOnce ? 0 : 1);
        EXPECT_EQ(!takeJournal().isEmpty(), row.atOnce) << "handled before the release";
        onSocketQueue([&] { fresh.releaseHeld(); });
        EXPECT_EQ(takeJournal().contains(QStringLiteral("first:") + row.type), !row.atOnce)
            << "handled at the release";
    }
}
