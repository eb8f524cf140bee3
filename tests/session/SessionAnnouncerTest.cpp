// The session-wide events reach the screens on the main thread; the thread that announces one goes on at
// once, even while the main thread is busy.
#include "AnnouncerForTests.h"
#include "LogicManager/Session.h"
#include "platform/dispatch/Dispatch.h"
#include "testmain/TestSupport.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>

using testsupport::waitUntil;

TEST(SessionAnnouncer, AnnouncingFromAnotherThreadDoesNotWaitForTheBusyMainThread) {
    QObject observer;
    std::atomic<int> seen{0};
    std::atomic<bool> seenOnMain{false};
    QObject::connect(&Session::announcer(), &SessionAnnouncer::offlineChanged, &observer, [&](bool off) {
        seenOnMain = dispatch::isMainThread();
        seen = off ? 1 : 2;
    });
    std::atomic<bool> announced{false};
    dispatch::runOnPool([&] {
        AnnouncerForTests::offlineChanged(true);
        announced = true;
    });
    // The main thread handles no events until the announcement has returned (or the wait gives up).
    const QDeadlineTimer deadline(5000);
    while (!announced.load() && !deadline.hasExpired()) {
        QThread::yieldCurrentThread();
    }
    EXPECT_TRUE(announced.load());
    EXPECT_EQ(seen.load(), 0);
    ASSERT_TRUE(waitUntil([&] { return seen.load() != 0; }));
    EXPECT_EQ(seen.load(), 1);
    EXPECT_TRUE(seenOnMain.load());
}

TEST(SessionAnnouncer, OnTheMainThreadAnObserverHasItBeforeTheAnnouncementReturnsAndStopsWhenItGoes) {
    int reloads = 0;
    {
        QObject screen;
        QObject::connect(&Session::announcer(), &SessionAnnouncer::pluginsChanged, &screen,
                         [&] { ++reloads; });
        AnnouncerForTests::pluginsChanged();
        EXPECT_EQ(reloads, 1);
    }
    AnnouncerForTests::pluginsChanged();
    // Nobody follows this one: announcing it is harmless.
    AnnouncerForTests::orgTreeStored();
    EXPECT_EQ(reloads, 1);
}
