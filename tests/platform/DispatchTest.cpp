#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"

#include "testmain/TestSupport.h"

#include <QThread>

#include <atomic>
#include <gtest/gtest.h>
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
