/*
 * Exercises an event bus on which each event is a class with static calls to add and remove
 * observers and to post. An observer is known by an address alone, so the tests use the address of
 * a local int as its identity and never look at its value. The callbacks capture locals by
 * reference and the bus outlives the test, so registrations must be removed before the test
 * function returns. The cases cover delivery order and thread, repeated registration, and removal
 * from one event, from all events and in the middle of a post.
 */
#include "Utility/BaseNotification.h"
#include "Utility/NSString_Extensions.h"
#include "platform/dispatch/Dispatch.h"
#include "testmain/TestSupport.h"

#include <atomic>
#include <gtest/gtest.h>

TEST(NotificationBus, EachEventIsNamedAfterItsClass) {
    EXPECT_EQ(OffLineNotification::name(), "OffLineNotification");
    EXPECT_EQ(OPenPluginData::name(), "OPenPluginData");
}

// There is no wait between the post and the check, so a bus that merely queued the delivery would
// fail here.
TEST(NotificationBus, PostOnTheMainThreadDeliversBeforeReturning) {
    int observer = 0;
    QStringList seen;
    OffLineNotification::addObserver(&observer, [&](const Notification& n) {
        seen.append(n.name + u'=' + n.userInfo.value(QStringLiteral("off")));
    });
    OffLineNotification::postWithUserInfo({{QStringLiteral("off"), QStringLiteral("1")}});
    EXPECT_EQ(seen, QStringList{"OffLineNotification=1"});
    OffLineNotification::removeObserver(&observer);
    OffLineNotification::post();
    EXPECT_EQ(seen.size(), 1);
}

// The posting thread is held until the callback has run on the main thread. The main thread must
// therefore keep serving its queue while it waits; blocking it outright would leave both threads
// waiting for each other.
TEST(NotificationBus, PostFromAnotherThreadReturnsAfterDeliveryOnTheMainThread) {
    int observer = 0;
    // The flags are written on one thread and read on another, hence the atomics.
    std::atomic<bool> onMain{false};
    std::atomic<bool> deliveredBeforeReturn{false};
    std::atomic<bool> done{false};
    LoginNotification::addObserver(&observer,
                                   [&](const Notification&) { onMain = dispatch::isMainThread(); });
    dispatch::runOnPool([&] {
        LoginNotification::post();
        // Copied on the pool thread straight after the post. It stays false if the post returned
        // before delivery, and also if the callback ran on the pool thread.
        deliveredBeforeReturn = onMain.load();
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(deliveredBeforeReturn.load());
    LoginNotification::removeObserver(&observer);
}

TEST(NotificationBus, RemovingFromOneEventKeepsTheOthers) {
    int observer = 0;
    int shakes = 0;
    int stops = 0;
    ShakeNotice::addObserver(&observer, [&](const Notification&) { ++shakes; });
    NoShakeNotice::addObserver(&observer, [&](const Notification&) { ++stops; });
    // The same address is registered with two events, and removing it through one event class must
    // leave the other registration alone.
    ShakeNotice::removeObserver(&observer);
    ShakeNotice::post();
    NoShakeNotice::post();
    EXPECT_EQ(shakes, 0);
    EXPECT_EQ(stops, 1);
    NoShakeNotice::removeObserver(&observer);
}

TEST(NotificationBus, RegisteringTwiceDeliversTwice) {
    int observer = 0;
    int count = 0;
    ReloadPlugin::addObserver(&observer, [&](const Notification&) { ++count; });
    ReloadPlugin::addObserver(&observer, [&](const Notification&) { ++count; });
    ReloadPlugin::post();
    EXPECT_EQ(count, 2);
    // One removal drops both registrations of this observer, so calls to add and remove need not
    // be paired.
    ReloadPlugin::removeObserver(&observer);
    ReloadPlugin::post();
    EXPECT_EQ(count, 2);
}

// The first callback removes the second while the post is still under way. The bus therefore has
// to check that a registration still exists just before calling it, and may not work from a list
// taken at the start. The test relies on callbacks running in the order they were added.
TEST(NotificationBus, AnObserverRemovedDuringAPostIsNotCalled) {
    int first = 0;
    int second = 0;
    bool secondCalled = false;
    TapWorkCenter::addObserver(&first, [&](const Notification&) { TapWorkCenter::removeObserver(&second); });
    TapWorkCenter::addObserver(&second, [&](const Notification&) { secondCalled = true; });
    TapWorkCenter::post();
    EXPECT_FALSE(secondCalled);
    TapWorkCenter::removeObserver(&first);
}

TEST(NotificationBus, AnObserverThatGoesDropsAllItsRegistrationsAtOnce) {
    int screen = 0;
    int other = 0;
    int screenCalls = 0;
    int otherCalls = 0;
    ReloadPlugin::addObserver(&screen, [&](const Notification&) { ++screenCalls; });
    TapWorkCenter::addObserver(&screen, [&](const Notification&) { ++screenCalls; });
    TapWorkCenter::addObserver(&screen, [&](const Notification&) { ++screenCalls; });
    TapWorkCenter::addObserver(&other, [&](const Notification&) { ++otherCalls; });
    // Removal through the center covers the observer's registrations for any event, unlike removal
    // through an event class. The other observer of TapWorkCenter has to stay.
    NotificationCenter::defaultCenter().removeObserver(&screen);
    ReloadPlugin::post();
    TapWorkCenter::post();
    EXPECT_EQ(screenCalls, 0);
    EXPECT_EQ(otherCalls, 1);
    TapWorkCenter::removeObserver(&other);
}

TEST(NotificationBus, PostingWithNobodyListeningIsHarmless) {
    FinishGetAllOrgNoti::post();
    SubUserNoti::post();
    // A post that reached nobody leaves the bus working: an observer added afterwards gets the next one.
    int observer = 0;
    int count = 0;
    FinishGetAllOrgNoti::addObserver(&observer, [&](const Notification&) { ++count; });
    FinishGetAllOrgNoti::post();
    EXPECT_EQ(count, 1);
    FinishGetAllOrgNoti::removeObserver(&observer);
}

TEST(NotificationBus, OfflineOnlyWhenOffIsOne) {
    const struct {
        QMap<QString, QString> userInfo;
        bool offline;
    } rows[] = {
        {{{"off", "1"}}, true},
        {{{"off", "0"}}, false},
        {{{"other", "1"}}, false},
        {{}, false},
    };
    for (const auto& row : rows) {
        int observer = 0;
        // Starts as true so that the rows expecting false also prove that the callback ran. A
        // missing "off" entry yields a null text, which isSame does not match with "1".
        bool offline = true;
        OffLineNotification::addObserver(&observer, [&](const Notification& n) {
            offline =
                NSString_Extensions::isSame(n.userInfo.value(QStringLiteral("off")), QStringLiteral("1"));
        });
        OffLineNotification::postWithUserInfo(row.userInfo);
        OffLineNotification::removeObserver(&observer);
        EXPECT_EQ(offline, row.offline);
    }
}
