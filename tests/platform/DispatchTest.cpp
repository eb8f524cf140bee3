#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/log/Log.h"

#include "testmain/TestSupport.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class ClockFixture : public ::testing::Test {
protected:
    void SetUp() override { Clock::setInstance(&clock); }
    void TearDown() override { Clock::setInstance(nullptr); }
    ManualClock clock;
};

TEST(Dispatch, RunOnMainSyncRunsInlineOnMainThread) {
    bool ran = false;
    dispatch::runOnMainSync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(Dispatch, RunOnMainSyncFromPoolReturnsAfterBlockRanOnMain) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> afterReturn{false};
    std::atomic<bool> done{false};
    dispatch::runOnPool([&] {
        dispatch::runOnMainSync([&] { ranOnMain = dispatch::isMainThread(); });
        afterReturn = ranOnMain.load();
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(afterReturn.load());
}

// Collects the log lines of one test.
class LoggedLines {
public:
    LoggedLines() {
        Log::setSink([this](const QString& line) {
            const std::lock_guard lock(mutex_);
            lines_ << line;
        });
    }
    ~LoggedLines() { Log::setSink(nullptr); }
    QStringList errors() const {
        const std::lock_guard lock(mutex_);
        return lines_.filter(QStringLiteral("[error] "));
    }

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

// A block run on the main thread for a thread that waits must not leave that thread waiting for
// ever when it throws: the waiter wakes, the failure is logged as an error, and the main queue goes
// on with its next block.
TEST(Dispatch, ABlockThrowingOnTheMainThreadWakesTheThreadWaitingForIt) {
    LoggedLines log;
    std::atomic<bool> returned{false};
    dispatch::runOnPool([&] {
        dispatch::runOnMainSync([] { throw std::runtime_error("reply block broke"); });
        returned = true;
    });
    bool escaped = false; // a failure that reached the loop here, which nothing catches in the app
    const bool woke = testsupport::waitUntil([&] {
        try {
            QCoreApplication::processEvents();
        } catch (...) {
            escaped = true;
        }
        return returned.load();
    });
    ASSERT_TRUE(woke) << "the thread waiting for the block never woke";
    EXPECT_FALSE(escaped);
    EXPECT_TRUE(testsupport::runOnMainQueue([] {})) << "the main queue stopped after the block that threw";
    const QStringList errors = log.errors();
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.first().contains(QStringLiteral("reply block broke")));
}

TEST(Dispatch, ABlockThrowingOnThePoolIsLoggedAndThePoolGoesOn) {
    LoggedLines log;
    std::atomic<int> ran{0};
    dispatch::runOnPool([] { throw 7; });
    dispatch::runOnPool([] { throw std::logic_error("pool block broke"); });
    for (int i = 0; i < 4; ++i) {
        dispatch::runOnPool([&] { ++ran; });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return ran.load() == 4 && log.errors().size() == 2; }));
    const QStringList errors = log.errors();
    EXPECT_EQ(errors.filter(QStringLiteral("unknown exception")).size(), 1);
    EXPECT_EQ(errors.filter(QStringLiteral("pool block broke")).size(), 1);
}

TEST(Dispatch, SerialQueueKeepsCallersOrderAcrossThreads) {
    SerialQueue queue(QStringLiteral("test-queue"));
    std::vector<int> seen;
    std::atomic<int> count{0};
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            EXPECT_TRUE(queue.isCurrent());
            seen.push_back(i);
            ++count;
        });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return count.load() == 200; }));
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(seen[size_t(i)], i);
    }
}

TEST_F(ClockFixture, TimersFireInDueOrderAndRepeat) {
    std::vector<QString> fired;
    Timer beat;
    Timer once;
    beat.start(20000, true, [&] { fired.push_back(QStringLiteral("beat")); });
    once.start(15000, false, [&] { fired.push_back(QStringLiteral("once")); });
    clock.advance(19999);
    EXPECT_EQ(fired, (std::vector<QString>{QStringLiteral("once")}));
    EXPECT_FALSE(once.isActive());
    clock.advance(1);
    clock.advance(40000);
    EXPECT_EQ(fired.size(), 4u);
    beat.stop();
    clock.advance(100000);
    EXPECT_EQ(fired.size(), 4u);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(ClockFixture, DestroyedTimerNeverFires) {
    int fired = 0;
    {
        Timer t;
        t.start(1000, true, [&] { ++fired; });
    }
    clock.advance(5000);
    EXPECT_EQ(fired, 0);
}

TEST_F(ClockFixture, RunOnMainAfterAndNowFollowTheClock) {
    const QDateTime start = clock.now();
    int fired = 0;
    dispatch::runOnMainAfter(3000, [&] { ++fired; });
    clock.advance(2999);
    EXPECT_EQ(fired, 0);
    clock.advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(start.msecsTo(clock.now()), 3000);
}

TEST(SystemClockTimers, ScheduleFromAnotherThreadFiresOnMain) {
    std::atomic<bool> onMain{false};
    std::atomic<bool> fired{false};
    std::atomic<Clock::TimerId> cancelled{0};
    std::atomic<bool> later{false};
    dispatch::runOnPool([&] {
        Clock::instance().schedule(10, [&] {
            onMain = dispatch::isMainThread();
            fired = true;
        });
        cancelled = Clock::instance().schedule(10, [&] { ADD_FAILURE() << "cancelled block ran"; });
        Clock::instance().cancel(cancelled);
        // Due after the cancelled one: once it has run, the cancelled one would have too.
        Clock::instance().schedule(20, [&] { later = true; });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return fired.load() && later.load(); }));
    EXPECT_TRUE(onMain.load());
}

// A test that stops waiting for a block it handed to the socket queue goes on and may leave the frame the
// block writes into: a block that had not started when the wait ran out never runs.
TEST(QueueWaits, ABlockNotStartedWhenTheWaitRunsOutNeverRuns) {
    // The socket queue is held busy until the wait has run out.
    const auto gate = std::make_shared<QSemaphore>();
    SerialQueue::socketQueue().async([gate] { gate->acquire(); });
    const auto late = std::make_shared<std::atomic<bool>>(false);
    EXPECT_FALSE(testsupport::runOnSocketQueue([late] { *late = true; }, 50));
    gate->release();
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_FALSE(late->load());
}
