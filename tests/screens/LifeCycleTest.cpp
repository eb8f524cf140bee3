// The desktop life cycle: the main window minimised is the background, shown again the foreground.
// The message-server session stays open while the window is away.
#include "ScreenFixture.h"

#include "DBModel/MessageDB.h"
#include "LogicManager/ChatLogic.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "app/AppDelegate.h"
#include "platform/store/Store.h"
#include "platform/ui/Window.h"
#include "testmain/TestSupport.h"
#include "viewController/lxGesturelock/GesturePasswordInputViewController.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

class LifeCycleTest : public testsupport::ScreenFixture {
protected:
    void TearDown() override {
        UserDefaulManager::UpdateLastLoginGes(UserDefaulManager::kGestureDeclined);
        window()->showNormal();
        ScreenFixture::TearDown();
    }

    static bool gestureAsks() {
        return qobject_cast<GesturePasswordInputViewController*>(app().mainWindow()->rootViewController());
    }

    // Minimises the window, lets the minutes pass and shows it again, as the agent does.
    void awayFor(qint64 minutes) {
        window()->showMinimized();
        ASSERT_TRUE(waitUntil([] { return window()->isMinimized(); }));
        advance(minutes * 60 * 1000);
        window()->showNormal();
        ASSERT_TRUE(waitUntil([] { return !window()->isMinimized(); }));
        drain();
    }
};

TEST_F(LifeCycleTest, MinimisedStopsTheClipKeepsTheSessionAndAsksForTheGestureAfterTenMinutes) {
    const auto store = agentStore();
    ASSERT_TRUE(store);
    const QString clipId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    MessageDB clip;
    clip.msgTmpId = clipId;
    ASSERT_TRUE(store->write([&](store::WriteContext& w) { w.insert(clip); }));
    const QString wav = testsupport::artifactDir() + QStringLiteral("/window-lifecycle-clip.wav");
    ASSERT_TRUE(testsupport::writeSilentWav(wav, 5000));
    auto playedSeconds = [&] {
        return store->main().findFirst(&MessageDB::msgTmpId, clipId)->playVoiceSecond;
    };
    ChatLogic::shared()->playVoice(wav, clipId);
    drain();
    advance(1000);
    ASSERT_TRUE(waitUntil([&] { return playedSeconds() == 1; }));

    UserDefaulManager::UpdateLastLoginGes(QStringLiteral("0,1,2,4,8"));
    window()->showMinimized();
    ASSERT_TRUE(waitUntil([] { return window()->isMinimized(); }));
    EXPECT_EQ(playedSeconds(), 0) << "the clip stops when the window is minimised";
    // The session stays open: a customer who writes meanwhile is heard.
    customer.write(701, QStringLiteral("text"), {{"content", "在吗"}, {"style", ""}});
    EXPECT_TRUE(
        waitUntil([&] { return store->main().findFirst(&MessageDB::msgIdLL, qint64(701)).has_value(); }));
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
    advance(9 * 60 * 1000);
    window()->showNormal();
    ASSERT_TRUE(waitUntil([] { return !window()->isMinimized(); }));
    drain();
    EXPECT_FALSE(gestureAsks()) << "nine minutes away";
    EXPECT_TRUE(tabs());
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());

    awayFor(10);
    EXPECT_TRUE(gestureAsks()) << "ten minutes away";
    screenshot(QStringLiteral("lifecycle-gesture-after-ten-minutes.png"));
}

} // namespace
