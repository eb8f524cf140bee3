// The application delegate's services: root screens, the current screen, badge and push token.
#include "ShellFixture.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserStore.h"
#include "Facade/ChatLogic.h"
#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/QWBaseController.h"
#include "UI_Extensions/sampleTextField.h"
#include "app/AppDelegate.h"
#include "app/MainTabController.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/store/Store.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "testmain/TestSupport.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/lxGesturelock/GesturePasswordInputViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"

#include "Person.h"

#include <QAbstractButton>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QUuid>

#include <gtest/gtest.h>

using namespace shelltest;
using testsupport::drainQueues;
using testsupport::Person;
using testsupport::waitUntil;

namespace {

// Moves the application delegate between its root screens (sign-in, gesture set-up, gesture input
// and tab bar) and reads the outcome back from the main window, the badge and the shared managers.
// Settings are reset before each case, which then remembers an account, a gesture choice or store
// rows before it calls the delegate, because the delegate picks its screen from them. Some screen
// changes are complete when the call returns and are checked at once; others are awaited with
// waitUntil. The LogicManager singleton and the installed clock outlast a case, so cases that sign
// in or replace the clock undo that at their end.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        freshSettings();
        app();
    }

    // Puts the storyboard's tab bar straight into the window, skipping initialize() and the
    // gesture step, so a case can look at the tabs without an account.
    static MainTabController* showTabs() {
        auto* tabs = qobject_cast<MainTabController*>(
            Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("TabBarController")));
        app().mainWindow()->setRootViewController(tabs);
        return tabs;
    }
};

TEST_F(AppDelegateTest, WithoutAnAutomaticAccountStartUpShowsSignIn) {
    app().initialize();
    EXPECT_TRUE(waitUntil([] { return loginScreen() != nullptr; }));
    EXPECT_EQ(app().mainWindow()->windowTitle(), QStringLiteral("QwShopDesk"));
}

// An automatic account whose password cannot be read cannot sign in: start-up
// shows the sign-in screen with the account, instead of a tab bar that never signs in.
TEST_F(AppDelegateTest, StartUpWithAnAutomaticAccountNeedsItsSavedPassword) {
    const struct {
        const char* name;
        QString password;
        bool signInShown;
    } cases[] = {{"readable password", QStringLiteral("demo123"), false}, {"no password", QString(), true}};
    for (const auto& c : cases) {
        // Resetting inside the loop keeps the first round's saved password from being found in the
        // second.
        freshSettings();
        rememberAccount(QStringLiteral("demo_agent"), c.password, 1);
        UserDefaulManager::setAutoLogin(true);
        // A neutral root goes in before start-up, so a screen left by the earlier round or case
        // cannot satisfy the waits below.
        app().mainWindow()->setRootViewController(new QWBaseController());
        app().initialize();
        if (c.signInShown) {
            ASSERT_TRUE(waitUntil([] { return loginScreen() != nullptr; })) << c.name;
            EXPECT_EQ(loginScreen()->textLoginName()->text(), QStringLiteral("demo_agent")) << c.name;
        } else {
            // With fresh settings no pattern is remembered, so a successful start-up stops at the
            // gesture set-up screen, not yet at the tab bar.
            ASSERT_TRUE(waitUntil([] {
                return qobject_cast<GesturePasswordSettingViewController*>(root()) != nullptr;
            })) << c.name;
        }
    }
}

// The gesture step signs in automatically; without a readable password the
// agent is sent to sign in by hand instead of being left on the tab bar.
TEST_F(AppDelegateTest, AutomaticLoginWithoutAReadablePasswordShowsSignIn) {
    rememberAccount(QStringLiteral("demo_agent"), QString(), 1);
    UserDefaulManager::setAutoLogin(true);
    // A declined lock lets showGes() pass the gesture step without input, which leads directly to
    // the automatic login under test.
    UserDefaulManager::UpdateLastLoginGes(UserDefaulManager::kGestureDeclined);
    app().showGes();
    ASSERT_TRUE(waitUntil([] { return loginScreen() != nullptr; }));
    EXPECT_EQ(loginScreen()->textLoginName()->text(), QStringLiteral("demo_agent"));
    // The sign-in screen alone is not proof enough: both flags must be false too, so that no
    // automatic attempt is still pending behind it.
    EXPECT_FALSE(LogicManager::sharedLogicManager().isLoginning());
    EXPECT_FALSE(LogicManager::sharedLogicManager().reOnlineNeedLogin());
    LogicManager::sharedLogicManager().logout();
}

TEST_F(AppDelegateTest, CurrentNavigationFollowsTheRoot) {
    MainTabController* tabs = showTabs();
    // Selecting a tab explicitly makes the expected controllers independent of the tab the bar
    // opens with.
    tabs->setSelectedIndex(MainTabController::kNoticesTab);
    auto* notices = qobject_cast<NavigationController*>(tabs->selectedViewController());
    ASSERT_TRUE(notices);
    EXPECT_EQ(app().getCurrentNavController(), notices);
    EXPECT_EQ(app().getTopViewController()->title(), QStringLiteral("通知"));
    EXPECT_EQ(app().getTopTabbarController(), tabs);

    auto* pushed = new QWBaseController();
    app().currentNavPush(pushed);
    EXPECT_TRUE(waitUntil([&] { return notices->topViewController() == pushed; }));

    // A plain screen as root has no navigation: pushing does nothing.
    app().mainWindow()->setRootViewController(new QWBaseController());
    EXPECT_EQ(app().getCurrentNavController(), nullptr);
    EXPECT_EQ(app().getTopTabbarController(), nullptr);
    // QPointer turns null when its object is destroyed, so the check below shows that
    // currentNavPush() takes ownership even when there is nowhere to push, and deletes the screen
    // before it returns.
    QPointer<QWBaseController> orphan(new QWBaseController());
    app().currentNavPush(orphan);
    EXPECT_TRUE(orphan.isNull());
}

TEST_F(AppDelegateTest, BadgeAddsConversationsAndNoticesFromTheStore) {
    // A random pin opens a store of its own, without rows from other cases or runs; the exact
    // total below depends on that.
    LogicManager::sharedLogicManager().initUserDBWithPin(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const auto store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->write([](store::WriteContext& w) {
        // 120 lies above the 99 at which tab badge texts are shortened, so a total taken from
        // those texts could not come out right.
        for (const auto& [unread, hidden] :
             {std::pair{3, false}, std::pair{120, false}, std::pair{7, true}}) {
            LastMessageDB session;
            session.unReadCount = unread;
            session.isHide = hidden;
            w.insert(session);
        }
        SystemMessageGroupDB notices;
        notices.goupType = 1;
        notices.unreadNumber = 2;
        w.insert(notices);
    }));
    // The tabs' badge texts ("..." above 99) play no part: the hidden conversation does not count.
    showTabs()->viewControllers()[MainTabController::kConversationsTab]->setBadgeValue(QStringLiteral("..."));
    app().resetBadgeNumber();
    // The visible conversations give 3 + 120 and the notices add 2, which makes 125; the 7 of the
    // hidden conversation stay out.
    EXPECT_EQ(app().badgeNumber(), 125);
    app().clearBadgeNumber();
    EXPECT_EQ(app().badgeNumber(), 0);
    CurrentSession::current()->closeStore();
    // Without an open store there is nothing to count. The badge is already 0 here, so this guards
    // against a crash or a remembered total coming back.
    app().resetBadgeNumber();
    EXPECT_EQ(app().badgeNumber(), 0);
}

TEST_F(AppDelegateTest, ChoosingTheWorkCentreTabAnnouncesIt) {
    MainTabController* tabs = showTabs();
    int announced = 0;
    QObject::connect(tabs, &MainTabController::tapWorkCenter, tabs, [&] { ++announced; });
    // The first click changes the selection and is announced; the second hits the tab already
    // chosen and adds nothing, so the count stays at 1.
    Person::clickOn(tabs->tabButton(MainTabController::kWorkCenterTab));
    Person::clickOn(tabs->tabButton(MainTabController::kWorkCenterTab));
    Person::clickOn(tabs->tabButton(MainTabController::kNoticesTab));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(tabs->selectedIndex(), MainTabController::kNoticesTab);
}

TEST_F(AppDelegateTest, DeviceTokenLosesBracketsAndSpaces) {
    struct Case {
        const char* description;
        const char* token;
    };
    // Spaces go wherever they stand, but just one bracket is taken from each end: "<<ab>>" keeps
    // its inner pair and gives "<ab>".
    const Case cases[] = {
        {"<0a1b2c3d 4e5f6a7b 8c9d0e1f>", "0a1b2c3d4e5f6a7b8c9d0e1f"},
        {"0a1b 2c3d", "0a1b2c3d"},
        {"<<ab>>", "<ab>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppDelegate::deviceTokenText(QString::fromLatin1(c.description)),
                  QString::fromLatin1(c.token))
            << c.description;
    }
}

TEST_F(AppDelegateTest, GestureStepFollowsTheRememberedPattern) {
    rememberAccount(QStringLiteral("demo_agent"), QStringLiteral("demo123"), 1);
    // No pattern yet: the set-up screen; backing out of it signs out and shows sign-in.
    app().showGes();
    // The set-up screen must be the root as soon as showGes() returns, while the sign-in screen
    // after backing out may take a few turns of the event loop.
    auto* setting = qobject_cast<GesturePasswordSettingViewController*>(root());
    ASSERT_TRUE(setting);
    setting->onBack();
    EXPECT_TRUE(waitUntil([] { return loginScreen() != nullptr; }));

    // A declined lock goes straight on to the main tab bar.
    UserDefaulManager::UpdateLastLoginGes(UserDefaulManager::kGestureDeclined);
    app().showGes();
    EXPECT_TRUE(qobject_cast<MainTabController*>(root()));
    LogicManager::sharedLogicManager().logout();
}

TEST_F(AppDelegateTest, TenMinutesInTheBackgroundWhileSignedInAskForTheGesture) {
    rememberAccount(QStringLiteral("demo_agent"), QStringLiteral("demo123"), 1);
    // With a pattern remembered, the gesture step asks for it; without one it would open the
    // set-up screen instead.
    UserDefaulManager::UpdateLastLoginGes(QStringLiteral("0,1,2,4,8"));
    ManualClock clock;
    // The manual clock must be in place before the app enters the background, so that both ends of
    // the interval are read from the same clock.
    Clock::setInstance(&clock);
    app().showLogin();
    app().applicationDidEnterBackground();
    // As if a session had been signed in when the app went into the background.
    LogicManager::sharedLogicManager().setEnterBackisLogined(true);
    // Nine minutes leave the sign-in screen alone; one more makes 540000 + 60000 = 600000 ms, and
    // exactly ten minutes is already enough. The first return does not restart the count, since
    // the app has not entered the background again.
    clock.advance(9 * 60 * 1000);
    app().applicationWillEnterForeground();
    EXPECT_TRUE(loginScreen());
    clock.advance(60 * 1000);
    app().applicationWillEnterForeground();
    EXPECT_TRUE(qobject_cast<GesturePasswordInputViewController*>(root()));
    LogicManager::sharedLogicManager().setEnterBackisLogined(false);
    app().showLogin();
    Clock::setInstance(nullptr);
}

TEST_F(AppDelegateTest, EveryTabIsBuiltAtOnceAndAnUnbuiltOneShowsItsTitle) {
    MainTabController* tabs = showTabs();
    // No tab is selected in this case, so a loaded view comes from building the tab bar and not
    // from a visit.
    for (ViewController* tab : tabs->viewControllers()) {
        ViewController* first = qobject_cast<NavigationController*>(tab)->topViewController();
        EXPECT_TRUE(first->isViewLoaded()) << qPrintable(tab->tabTitle());
        EXPECT_EQ(first->title(), tab->tabTitle());
    }
}

// The platform's application state drives the life cycle: another window's
// focus changes nothing, going to the background stops the voice clip that
// plays, and becoming active again clears the badge.
TEST_F(AppDelegateTest, TheApplicationStateDrivesBackgroundAndActive) {
    ManualClock clock;
    Clock::setInstance(&clock);
    LogicManager& logic = LogicManager::sharedLogicManager();
    logic.initUserDBWithPin(QStringLiteral("demo_agent"));
    const auto store = CurrentSession::currentStore();
    ASSERT_TRUE(store);
    // The agent's store lives on across runs: the clip's row is one of this run's own.
    const QString clipId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    MessageDB clip;
    clip.msgTmpId = clipId;
    ASSERT_TRUE(store->write([&](store::WriteContext& w) { w.insert(clip); }));
    const QString wav = testsupport::artifactDir() + QStringLiteral("/lifecycle-clip.wav");
    ASSERT_TRUE(testsupport::writeSilentWav(wav, 5000));
    // Reads the row afresh at each call, because playback reports its progress there. The result
    // of findFirst is dereferenced directly, so the row has to exist for as long as this is used.
    auto playedSeconds = [&] {
        return store->main().findFirst(&MessageDB::msgTmpId, clipId)->playVoiceSecond;
    };
    ChatLogic::shared()->playVoice(wav, clipId);
    // Playback has to be under way before the clock moves, or the first second could pass
    // unnoticed.
    ASSERT_TRUE(drainQueues());
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return playedSeconds() == 1; }));

    LastMessageDB session;
    session.unReadCount = 3;
    session.isHide = false;
    ASSERT_TRUE(store->write([&](store::WriteContext& w) { w.insert(session); }));
    app().resetBadgeNumber();
    const int badge = app().badgeNumber();
    // A lower bound, not an exact value: this store is kept between runs and may hold other unread
    // rows.
    ASSERT_GE(badge, 3);

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    clock.advance(1000);
    EXPECT_TRUE(waitUntil([&] { return playedSeconds() == 2; })); // still playing

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    // Checked without waiting: the stop must have reached the store by the time the signal
    // returns. Moving the clock on afterwards shows that no timer still writes progress.
    EXPECT_EQ(playedSeconds(), 0); // stopped at 0
    clock.advance(2000);
    ASSERT_TRUE(drainQueues());
    EXPECT_EQ(playedSeconds(), 0);
    EXPECT_EQ(app().badgeNumber(), badge);

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(app().badgeNumber(), 0);

    // Both rows go again, since a leftover unread conversation would raise the badge in later
    // runs.
    EXPECT_TRUE(store->write([&](store::WriteContext& w) {
        w.remove(clip);
        w.remove(session);
    }));
    logic.logout();
    // The clock is a local of this case, so the pointer to it must be withdrawn before the case
    // returns.
    Clock::setInstance(nullptr);
}

} // namespace
