// The application delegate's services: root screens, the current screen, badge and push token.
#include "ShellFixture.h"

#include "LogicManager/LogicManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "UI_Extensions/QWBaseController.h"
#include "Utility/BaseNotification.h"
#include "app/AppDelegate.h"
#include "app/MainTabController.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "testmain/TestSupport.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/lxGesturelock/GesturePasswordInputViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace shelltest;
using testsupport::waitUntil;

namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        freshSettings();
        app();
    }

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
}

TEST_F(AppDelegateTest, CurrentNavigationFollowsTheRoot) {
    MainTabController* tabs = showTabs();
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
    QPointer<QWBaseController> orphan(new QWBaseController());
    app().currentNavPush(orphan);
    EXPECT_TRUE(orphan.isNull());
}

TEST_F(AppDelegateTest, BadgeAddsConversationsAndNotices) {
    MainTabController* tabs = showTabs();
    tabs->viewControllers()[MainTabController::kConversationsTab]->setBadgeValue(QStringLiteral("3"));
    tabs->viewControllers()[MainTabController::kNoticesTab]->setBadgeValue(QStringLiteral("2"));
    tabs->viewControllers()[1]->setBadgeValue(QStringLiteral("7"));
    app().resetBadgeNumber();
    EXPECT_EQ(app().badgeNumber(), 5);
    tabs->viewControllers()[MainTabController::kNoticesTab]->setBadgeValue(QString());
    app().resetBadgeNumber();
    EXPECT_EQ(app().badgeNumber(), 3);
    app().clearBadgeNumber();
    EXPECT_EQ(app().badgeNumber(), 0);
    app().mainWindow()->setRootViewController(new QWBaseController());
    app().resetBadgeNumber();
    EXPECT_EQ(app().badgeNumber(), 0);
}

TEST_F(AppDelegateTest, ChoosingTheWorkCentreTabAnnouncesIt) {
    MainTabController* tabs = showTabs();
    int announced = 0;
    TapWorkCenter::addObserver(this, [&](const Notification&) { ++announced; });
    tabs->tabButton(MainTabController::kWorkCenterTab)->click();
    tabs->tabButton(MainTabController::kWorkCenterTab)->click();
    tabs->tabButton(MainTabController::kNoticesTab)->click();
    TapWorkCenter::removeObserver(this);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(tabs->selectedIndex(), MainTabController::kNoticesTab);
}

TEST_F(AppDelegateTest, DeviceTokenLosesBracketsAndSpaces) {
    struct Case {
        const char* description;
        const char* token;
    };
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
    UserDefaulManager::UpdateLastLoginGes(QStringLiteral("0,1,2,4,8"));
    ManualClock clock;
    Clock::setInstance(&clock);
    app().showLogin();
    app().applicationDidEnterBackground();
    // As if a session had been signed in when the app went into the background.
    LogicManager::sharedLogicManager().setEnterBackisLogined(true);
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
    for (ViewController* tab : tabs->viewControllers()) {
        ViewController* first = qobject_cast<NavigationController*>(tab)->topViewController();
        EXPECT_TRUE(first->isViewLoaded()) << qPrintable(tab->tabTitle());
        EXPECT_EQ(first->title(), tab->tabTitle());
    }
}

} // namespace
