// The desktop life cycle: the main window minimised is the background, shown again the foreground.
// The message-server session stays open while the window is away.
#include "ScreenFixture.h"

#include "DBModel/MessageDB.h"
#include "Facade/ChatLogic.h"
#include "Facade/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "UI_Extensions/sampleTextField.h"
#include "app/AppDelegate.h"
#include "app/MainTabController.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewTag.h"
#include "platform/ui/Window.h"
#include "testmain/TestSupport.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/lxGesturelock/GesturePasswordInputViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"

#include <QPushButton>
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
    static MVKLoginViewController* signInShows() {
        auto* nav = qobject_cast<NavigationController*>(app().mainWindow()->rootViewController());
        auto* login = nav ? qobject_cast<MVKLoginViewController*>(nav->topViewController()) : nullptr;
        return login && login->isAppeared() ? login : nullptr;
    }
    static bool spinnerShows() {
        for (ProgressHUD* hud : window()->findChildren<ProgressHUD*>()) {
            if (hud->isVisible() && ViewTag::get(hud) == CDQWProgressHUD::kHUDTag) {
                return true;
            }
        }
        return false;
    }
    // The types of the messages the server got under that session id, from the index on.
    static QStringList sentUnder(const QString& aid, qsizetype from) {
        QStringList types;
        const QList<QJsonObject> received = platform().messageServer.received();
        for (qsizetype i = from; i < received.size(); ++i) {
            if (received[i].value(QStringLiteral("aid")).toString() == aid) {
                types << received[i].value(QStringLiteral("type")).toString();
            }
        }
        return types;
    }
    static qsizetype locateFetches() {
        return platform().services.received(QStringLiteral("/locate")).size();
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

// Locked out after the ten minutes, the agent who forgot his pattern is signed out before the
// sign-in screen shows: signing in there then works, and the old session answers nothing meanwhile.
TEST_F(LifeCycleTest, AForgottenPatternAfterTheLockEndsTheSessionAndTheSignInScreenSignsInAgain) {
    UserDefaulManager::UpdateLastLoginGes(QStringLiteral("0,1,2,4,8"));
    const QString oldAid = LogicManager::sharedLogicManager().getAid();
    ASSERT_FALSE(oldAid.isEmpty());
    awayFor(10);
    ASSERT_TRUE(gestureAsks());
    const qsizetype atLock = platform().messageServer.received().size();

    Person person(window());
    ASSERT_TRUE(person.tap(QStringLiteral("忘记手势密码")));
    ASSERT_TRUE(advanceUntil([] { return signInShows() != nullptr; }));
    EXPECT_FALSE(LogicManager::sharedLogicManager().isLogined());
    // A customer who writes now reaches no agent: nothing stores or answers him.
    customer.write(702, QStringLiteral("text"), {{"content", "还在吗"}, {"style", ""}});
    drain();
    screenshot(QStringLiteral("lifecycle-signin-after-forgotten-pattern.png"));

    MVKLoginViewController* login = signInShows();
    login->textLoginName()->clear();
    typeText(login->textLoginName(), testsupport::WholePlatform::kDemoPin);
    login->password()->clear();
    typeText(login->password(), platform().demoPassword());
    click(login->btnLogin());
    // The reply comes over the network; the gesture lock is offered after it, and declined.
    ASSERT_TRUE(waitUntil(
        [] {
            return qobject_cast<GesturePasswordSettingViewController*>(
                app().mainWindow()->rootViewController());
        },
        30000))
        << shownHudTexts().toStdString();
    click(qobject_cast<GesturePasswordSettingViewController*>(app().mainWindow()->rootViewController())
              ->skipButton());
    ASSERT_TRUE(advanceUntil([] { return tabs() != nullptr; }));
    EXPECT_FALSE(spinnerShows());
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
    EXPECT_NE(LogicManager::sharedLogicManager().getAid(), oldAid);
    // The old session's last word was its sign-out.
    EXPECT_EQ(sentUnder(oldAid, atLock), QStringList({QStringLiteral("out")}));
}

// The session stays open while the window is away; the server-list refresh stopped meanwhile runs
// again once the window is back: at once, and every half hour after.
TEST_F(LifeCycleTest, TheServerListRefreshRunsAgainWhenTheWindowComesBack) {
    const qsizetype before = locateFetches();
    awayFor(1);
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
    EXPECT_TRUE(waitUntil([&] { return locateFetches() == before + 1; }));
    advance(30 * 60 * 1000);
    EXPECT_TRUE(waitUntil([&] { return locateFetches() == before + 2; }));
}
