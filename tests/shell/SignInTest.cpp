// Signing in by hand against the local platform, through the real session.
#include "ShellFixture.h"

#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/HttpDnsManager.h"
#include "LogicManager/Session.h"
#include "LogicManager/TrackerManager.h"
#include "LogicManager/UserDefaulManager.h"
#include "Person.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "UI_Extensions/QWBaseController.h"
#include "UI_Extensions/sampleTextField.h"
#include "app/AppDelegate.h"
#include "app/MainTabController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Window.h"
#include "testmain/TestSupport.h"
#include "viewController/ChatList/ChatListViewController.h"
#include "viewController/Contacts/ContactSearch.h"
#include "viewController/Contacts/NewMateListController.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/lxGesturelock/GestureLockRules.h"
#include "viewController/lxGesturelock/GesturePasswordInputViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"
#include "viewController/lxGesturelock/LXGestureLockView.h"
#include "viewController/notice/MsgCenterController.h"
#include "viewController/workcenter/workCenterController.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace shelltest;
using testsupport::waitUntil;

namespace {

using testsupport::Person;

class SignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        freshSettings();
        app();
        if (LogicManager::sharedLogicManager().isLogined()) {
            LogicManager::sharedLogicManager().logout();
        }
    }
    void TearDown() override {
        LogicManager::sharedLogicManager().logout();
        // Its timer must not outlive the application object, which the process exit would make it do.
        TrackerManager::sharedTrackerManager().stopRequstTrackerTask();
    }

    // The newcomer signs in and draws the pattern twice on the screen that sets it; the tab bar follows.
    static void signInAndSetThePattern(const QList<int>& pattern);

    static MVKLoginViewController* signIn(const QString& name, const QString& password) {
        MVKLoginViewController* login = openLogin();
        Person::typeInto(login->textLoginName(), name);
        Person::typeInto(login->password(), password);
        Person::clickOn(login->btnLogin());
        return login;
    }
};

TEST_F(SignInTest, NewcomerSignsInAndReachesTheTabBar) {
    signIn(QStringLiteral("demo_agent"), QStringLiteral("demo123"));
    EXPECT_TRUE(busyIndicatorShown());
    // A first sign-in offers the gesture lock; declining it leads to the main tab bar.
    ASSERT_TRUE(waitUntil([] { return qobject_cast<GesturePasswordSettingViewController*>(root()); }, 20000))
        << qPrintable(shownHudTexts());
    EXPECT_FALSE(busyIndicatorShown());
    EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
    EXPECT_EQ(UserDefaulManager::getLastLoginUser().value(QStringLiteral("KUserName")).toString(),
              QStringLiteral("demo_agent"));

    Person::clickOn(qobject_cast<GesturePasswordSettingViewController*>(root())->skipButton());
    ASSERT_TRUE(waitUntil([] { return qobject_cast<MainTabController*>(root()); }));
    auto* tabs = qobject_cast<MainTabController*>(root());
    QStringList titles;
    for (ViewController* tab : tabs->viewControllers()) {
        titles << tab->tabTitle();
    }
    EXPECT_EQ(titles, QStringList({QStringLiteral("消息"), QStringLiteral("联系人"), QStringLiteral("工作台"),
                                   QStringLiteral("通知"), QStringLiteral("设置")}));
    EXPECT_EQ(tabs->selectedIndex(), MainTabController::kConversationsTab);
    EXPECT_EQ(static_cast<ViewController*>(app().getCurrentNavController()), tabs->selectedViewController());
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_FALSE(QImage(screenshot(QStringLiteral("shell-tab-bar.png"))).isNull());
}

// What the app's own start hands the services that only it calls: the host resolver tells the device's
// version and identifier with each query, and the crash report the last run left goes to the bug-log service
// at the next sign-in, and is removed once it has been taken.
TEST_F(SignInTest, TheAppsStartHandsTheResolverTheDevicesFactsAndASignInUploadsTheCrashReport) {
    LogicManager& logic = LogicManager::sharedLogicManager();
    ASSERT_FALSE(logic.getVersion().isEmpty());
    platform().httpDns->clearReceived();
    // Held by the query too: a late answer never writes into a finished test.
    const auto resolved = std::make_shared<std::optional<QString>>();
    HttpDnsManager::sharedHttpDnsManager().queryHost(QStringLiteral("unknown.qw.example"),
                                                     [resolved](const QString& ip) { *resolved = ip; });
    ASSERT_TRUE(waitUntil([&] { return resolved->has_value(); }));
    EXPECT_EQ(**resolved, QStringLiteral("unknown.qw.example")) << "the service knows no such host";
    ASSERT_EQ(platform().httpDns->received().size(), 1);
    const QByteArray header = platform().httpDns->received().first().hdnsHeader;
    EXPECT_TRUE(header.contains("&clientVersion=" + logic.getVersion().toUtf8() + "&")) << header.constData();
    EXPECT_TRUE(header.contains("&openudid=" + logic.getUUID().toUtf8() + "&networkType="))
        << header.constData();

    const QString report = QStringLiteral("trap in the last run at 0x2");
    UserDefaulManager::addCrashLog(report);
    platform().services.clearReceived();
    signIn(QStringLiteral("demo_agent"), QStringLiteral("demo123"));
    const auto uploaded = [&] {
        for (const auto& request :
             platform().services.received(QStringLiteral("/client/clientlog/bug.action"))) {
            if (request.query.queryItemValue(QStringLiteral("reason"), QUrl::FullyDecoded) == report) {
                return request.query.queryItemValue(QStringLiteral("code")) == u"2";
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(uploaded, 20000)) << qPrintable(shownHudTexts());
    EXPECT_TRUE(
        waitUntil([] { return !UserDefaults::standardUserDefaults().hasKey(QStringLiteral("kCrashLog")); }));
}

// A request from outside that names another agent ends the session at once: the sign-in screen
// shows again, and the request is used up.
TEST_F(SignInTest, AnOutsideRequestForAnotherAgentEndsTheSessionOnTheSignInScreen) {
    UserDefaulManager::saveCallParms({{QStringLiteral("type"), QStringLiteral("0")},
                                      {QStringLiteral("pin"), QStringLiteral("customer01")},
                                      {QStringLiteral("isMate"), false},
                                      {QStringLiteral("userThirdPin"), QStringLiteral("another_agent")}});
    const QPointer<MVKLoginViewController> first =
        signIn(QStringLiteral("demo_agent"), QStringLiteral("demo123"));
    ASSERT_TRUE(waitUntil([] { return UserDefaulManager::getCallParms().isEmpty(); }, 20000))
        << qPrintable(shownHudTexts());
    ASSERT_TRUE(
        waitUntil([&] { return loginScreen() && (first.isNull() || loginScreen() != first.data()); }));
    EXPECT_FALSE(LogicManager::sharedLogicManager().isLogined());
    EXPECT_FALSE(LogicManager::sharedLogicManager().dataBaseIsReady());
}

// The app starts with an account that signs in automatically. While that sign-in runs the banner says
// "同步中..." under the bar, and every tab's list starts below it, so that it covers no search bar
// and no row; once signed in the banner goes and the lists go back up.
TEST_F(SignInTest, EveryTabMakesRoomForTheSyncBannerWhileTheAutomaticSignInRuns) {
    rememberAccount(QStringLiteral("demo_agent"), QStringLiteral("demo123"), 1);
    UserDefaulManager::setAutoLogin(true);
    UserDefaulManager::UpdateLastLoginGes(UserDefaulManager::kGestureDeclined);
    HeldReplies& held = platform().messageServer.heldReplies();
    held.hold(QStringLiteral("auth"), 1);
    // Whatever an earlier test left as the root goes first: the tab bar waited for is the start-up's.
    app().mainWindow()->setRootViewController(new QWBaseController());
    app().initialize();
    ASSERT_TRUE(waitUntil([] { return qobject_cast<MainTabController*>(root()); }));
    auto* tabs = qobject_cast<MainTabController*>(root());
    ASSERT_TRUE(waitUntil([&] { return held.count() == 1; }, 20000)) << "the sign-in reached the server";

    const auto top = [&](int tab) {
        return qobject_cast<NavigationController*>(tabs->viewControllers().value(tab))->topViewController();
    };
    // What each tab shows first under its bar, and where it rests with no banner (in its screen).
    const struct {
        int tab;
        std::function<QWidget*()> first;
        std::function<int()> restingTop;
    } cases[] = {
        {MainTabController::kConversationsTab,
         [&] { return qobject_cast<ChatListViewController*>(top(0))->searchDisplay->searchBar(); },
         [] { return 0; }},
        {1, [&] { return qobject_cast<NewMateListController*>(top(1))->search->searchBar(); },
         [] { return 0; }},
        {MainTabController::kWorkCenterTab,
         [&] { return qobject_cast<workCenterController*>(top(2))->tableView; },
         [&] { return qobject_cast<workCenterController*>(top(2))->header->height(); }},
        {MainTabController::kNoticesTab,
         [&] { return qobject_cast<MsgCenterController*>(top(3))->tableView; }, [] { return 0; }},
    };
    Person person(app().mainWindow());
    const auto inWindow = [&](QWidget* w) {
        return QRect(w->mapTo(app().mainWindow(), QPoint(0, 0)), w->size());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tabs->viewControllers().value(c.tab)->tabTitle().toStdString());
        ASSERT_TRUE(Person::clickOn(tabs->tabButton(c.tab)));
        ASSERT_TRUE(testsupport::drainQueues());
        QWidget* banner = person.see(QStringLiteral("同步中..."));
        ASSERT_TRUE(banner) << "no banner shows";
        QWidget* first = c.first();
        ASSERT_TRUE(first && first->isVisible());
        EXPECT_FALSE(inWindow(banner->parentWidget()).intersects(inWindow(first)))
            << "the banner covers the top of the list";
        if (c.tab == MainTabController::kConversationsTab) {
            screenshot(QStringLiteral("shell-syncing-conversations.png"));
        }
    }

    held.releaseAll();
    ASSERT_TRUE(waitUntil([] { return LogicManager::sharedLogicManager().isLogined(); }, 20000));
    ASSERT_TRUE(testsupport::drainQueues());
    for (const auto& c : cases) {
        SCOPED_TRACE(tabs->viewControllers().value(c.tab)->tabTitle().toStdString());
        ASSERT_TRUE(Person::clickOn(tabs->tabButton(c.tab)));
        EXPECT_FALSE(person.see(QStringLiteral("同步中...")));
        QWidget* first = c.first();
        EXPECT_EQ(first->mapTo(top(c.tab), QPoint(0, 0)).y(), c.restingTop());
    }
    ASSERT_TRUE(Person::clickOn(tabs->tabButton(MainTabController::kConversationsTab)));
}

// The app starts with an account that signs in automatically, and the server refuses it for good: after 100
// the sign-in screen follows by itself, after 101 once the agent chooses "重新登录". The sync has ended, and
// "同步中..." with it: the sign-in screen shows no banner.
TEST_F(SignInTest, AnAutomaticSignInAtStartRefusedForGoodLeavesNoBannerOnTheSignInScreen) {
    const struct {
        const char* name;
        qint64 code;
    } rows[] = {{"refused with 100", 100}, {"refused with 101, and the agent's 重新登录", 101}};
    MessageServer& server = platform().messageServer;
    HeldReplies& held = server.heldReplies();
    // A step that fails leaves no sign-in held or refused for the tests after it.
    struct LetGo {
        HeldReplies& held;
        MessageServer& server;
        ~LetGo() {
            held.stopHolding();
            held.releaseAll();
            server.setSignInRefusal(0);
        }
    } letGo{held, server};
    Person person(app().mainWindow());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        freshSettings();
        rememberAccount(QStringLiteral("demo_agent"), QStringLiteral("demo123"), 1);
        UserDefaulManager::setAutoLogin(true);
        UserDefaulManager::UpdateLastLoginGes(UserDefaulManager::kGestureDeclined);
        held.hold(QStringLiteral("auth"), 1);
        server.setSignInRefusal(row.code);
        // Whatever an earlier test left as the root goes first: the sign-in screen waited for is the start's.
        app().mainWindow()->setRootViewController(new QWBaseController());
        app().initialize();
        ASSERT_TRUE(waitUntil([&] { return held.count() == 1; }, 20000)) << "the sign-in reached the server";
        ASSERT_TRUE(testsupport::drainQueues());
        EXPECT_TRUE(person.see(QStringLiteral("同步中..."))) << "no banner while the sign-in runs";
        held.releaseAll();
        if (row.code == 101) {
            ASSERT_TRUE(
                waitUntil([] { return FullScreenInputView::sharedFullScreenInputView()->isShown(); }));
            ASSERT_TRUE(testsupport::drainQueues());
            EXPECT_TRUE(person.tap(QStringLiteral("重新登录")));
        }
        ASSERT_TRUE(waitUntil([] { return loginScreen() && loginScreen()->isAppeared(); }, 20000))
            << qPrintable(shownHudTexts());
        ASSERT_TRUE(testsupport::drainQueues());
        EXPECT_FALSE(person.see(QStringLiteral("同步中...")));
        EXPECT_FALSE(person.see(QStringLiteral("检测到网络断开...")));
        server.setSignInRefusal(0);
    }
    screenshot(QStringLiteral("shell-refused-at-start.png"));
}

// Draws the pattern on the pad as a finger would: press, move through the nodes, lift.
static void drawPattern(LXGestureLockView* pad, const QList<int>& nodes) {
    auto centre = [pad](int node) {
        return (QRectF(pad->buttons().at(node)->geometry()).center() + pad->contentView()->pos()).toPoint();
    };
    Person::pressOn(pad, centre(nodes.first()));
    for (int node : nodes.mid(1)) {
        Person::moveOver(pad, centre(node));
    }
    Person::releaseOver(pad, centre(nodes.last()));
}

void SignInTest::signInAndSetThePattern(const QList<int>& pattern) {
    signIn(QStringLiteral("demo_agent"), QStringLiteral("demo123"));
    ASSERT_TRUE(waitUntil([] { return qobject_cast<GesturePasswordSettingViewController*>(root()); }, 20000))
        << qPrintable(shownHudTexts());
    auto* setting = qobject_cast<GesturePasswordSettingViewController*>(root());
    drawPattern(setting->gestureView(), pattern);
    ASSERT_TRUE(waitUntil([&] {
        return !setting->gesturePwd().isEmpty() && setting->gestureView()->selectedButtons().isEmpty();
    }));
    drawPattern(setting->gestureView(), pattern);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<MainTabController*>(root()); }));
}

TEST_F(SignInTest, NewcomerSetsAGesturePatternTwiceAndReachesTheTabBar) {
    const QList<int> pattern{0, 4, 8, 5};
    ASSERT_NO_FATAL_FAILURE(signInAndSetThePattern(pattern));
    EXPECT_TRUE(UserDefaulManager::matchLastLoginGes(GestureLockRules::passcode(pattern)));
    EXPECT_FALSE(UserDefaulManager::matchLastLoginGes(GestureLockRules::passcode({0, 1, 2, 5})));
}

TEST_F(SignInTest, WrongPasswordShowsTheServersTextAndEmptiesThePassword) {
    MVKLoginViewController* login = signIn(QStringLiteral("demo_agent"), QStringLiteral("wrong-password"));
    ASSERT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("sign-in refused")); }, 20000))
        << qPrintable(shownHudTexts());
    EXPECT_FALSE(busyIndicatorShown());
    EXPECT_TRUE(login->password()->text().isEmpty());
    EXPECT_FALSE(login->btnLogin()->isEnabled());
    EXPECT_EQ(loginScreen(), login);
    EXPECT_FALSE(LogicManager::sharedLogicManager().isLogined());
}

// A refusal whose code lies past the int range is an ordinary refusal: cut to int, 2^32 + 100 would
// open the new-device screen and 2^32 - 20 would be taken for a second sign-in and keep the password.
TEST_F(SignInTest, ARefusalWithACodePastTheIntRangeShowsTheServersTextAndEmptiesThePassword) {
    for (const qint64 code : {(qint64(1) << 32) + 100, (qint64(1) << 32) - 20}) {
        SCOPED_TRACE(code);
        platform().messageServer.setSignInRefusal(code);
        // The last refusal's text has gone.
        ASSERT_TRUE(waitUntil([] { return shownHudTexts().isEmpty(); }, 20000))
            << qPrintable(shownHudTexts());
        MVKLoginViewController* login = signIn(QStringLiteral("demo_agent"), QStringLiteral("demo123"));
        ASSERT_TRUE(
            waitUntil([] { return shownHudTexts().contains(QStringLiteral("sign-in refused")); }, 20000))
            << qPrintable(shownHudTexts());
        EXPECT_FALSE(busyIndicatorShown());
        EXPECT_TRUE(login->password()->text().isEmpty());
        EXPECT_EQ(loginScreen(), login);
        EXPECT_EQ(login->navigationController()->topViewController(), login);
        EXPECT_FALSE(LogicManager::sharedLogicManager().isLogined());
    }
    platform().messageServer.setSignInRefusal(0);
}

TEST_F(SignInTest, ASecondSignInWhileOneRunsIsRefusedWithItsReason) {
    const QPointer<MVKLoginViewController> login =
        signIn(QStringLiteral("demo_agent"), QStringLiteral("demo123"));
    // The busy indicator of the first lies over the screen: a second tap cannot reach the button (a person
    // waits for it to go).
    ASSERT_TRUE(busyIndicatorShown());
    EXPECT_THAT(Person::whyNotReached(login->btnLogin(), login->btnLogin()->rect().center()).toStdString(),
                ::testing::HasSubstr("is covered by ProgressHUD"));
    // Behind it, the sign-in action itself refuses a second run with its reason.
    login->tapLogin();
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("正在登录")); }));
    EXPECT_FALSE(busyIndicatorShown());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->password()->text(), QStringLiteral("demo123"));
    // The first sign-in goes on to the gesture step.
    EXPECT_TRUE(waitUntil([] { return qobject_cast<GesturePasswordSettingViewController*>(root()); }, 20000));
}

// A keychain that is locked or refuses the app: every read answers nothing; writes and deletes go
// through. The real keychain cannot be made to refuse here.
class RefusingSecretStore : public SecretStore {
public:
    void readSecret(const QString&, ReadBlock done) override {
        dispatch::runOnMain([done = std::move(done)] { done(std::nullopt); });
    }
    void writeSecret(const QString&, const QString&, DoneBlock done) override {
        dispatch::runOnMain([done = std::move(done)] {
            if (done) {
                done(true);
            }
        });
    }
    void deleteSecret(const QString&, DoneBlock done) override { writeSecret(QString(), QString(), done); }
};

// After the lock the right pattern signs in automatically; when the keychain refuses the saved
// password the signed-in session ends before the sign-in screen shows, so the sign-in made there
// signs in (and its busy indicator goes) instead of finding the old session signed in.
TEST_F(SignInTest, ARightPatternAfterTheLockWithARefusingKeychainEndsTheSessionBeforeSignIn) {
    const QList<int> pattern{0, 4, 8, 5};
    ASSERT_NO_FATAL_FAILURE(signInAndSetThePattern(pattern));
    const std::shared_ptr<Session> signedIn = CurrentSession::current();
    ASSERT_TRUE(signedIn && signedIn->isLogined());

    SecretStore* const keychain = &SecretStore::shared();
    RefusingSecretStore refusing;
    SecretStore::setShared(&refusing);
    ManualClock clock;
    Clock::setInstance(&clock);
    // Locked: ten minutes in the background while signed in.
    app().applicationDidEnterBackground();
    clock.advance(10 * 60 * 1000);
    app().applicationWillEnterForeground();
    auto* entry = qobject_cast<GesturePasswordInputViewController*>(root());
    ASSERT_TRUE(entry);
    drawPattern(entry->gestureView(), pattern);
    const bool signInShown = waitUntil([&] {
        clock.advance(50);
        return loginScreen() != nullptr;
    });
    SecretStore::setShared(keychain);
    Clock::setInstance(nullptr);
    ASSERT_TRUE(signInShown);
    EXPECT_TRUE(signedIn->ended());
    EXPECT_FALSE(LogicManager::sharedLogicManager().isLogined());

    // The sign-in screen signs in, and its busy indicator goes.
    MVKLoginViewController* login = loginScreen();
    Person::typeInto(login->password(), QStringLiteral("demo123"));
    Person::clickOn(login->btnLogin());
    EXPECT_TRUE(waitUntil(
        [] { return LogicManager::sharedLogicManager().isLogined() && !busyIndicatorShown(); }, 20000))
        << qPrintable(shownHudTexts());
}

// A keychain whose reads wait until the test lets them go, and then read the keychain it stands in front of.
class HoldingSecretStore : public SecretStore {
public:
    explicit HoldingSecretStore(SecretStore& behind) : behind_(behind) {}
    void readSecret(const QString& account, ReadBlock done) override {
        held_.append({account, std::move(done)});
    }
    void writeSecret(const QString& account, const QString& secret, DoneBlock done) override {
        behind_.writeSecret(account, secret, std::move(done));
    }
    void deleteSecret(const QString& account, DoneBlock done) override {
        behind_.deleteSecret(account, std::move(done));
    }
    qsizetype held() const { return held_.size(); }
    void releaseAll() {
        for (auto& [account, done] : std::exchange(held_, {})) {
            behind_.readSecret(account, std::move(done));
        }
    }

private:
    SecretStore& behind_;
    QList<std::pair<QString, ReadBlock>> held_;
};

// The agent asks for the automatic sign-in that follows a sign-in by hand (跳过 on the gesture set-up) or the
// lock (the right pattern), and the server signs him in elsewhere before his saved password has been read:
// the sign-in was asked for the session the server ended, so none follows. The question stays, and automatic
// login stays off.
TEST_F(SignInTest, AnAutomaticSignInAskedJustBeforeTheServerEndedTheSessionSignsNothingIn) {
    const QList<int> pattern{0, 4, 8, 5};
    const QString words = QStringLiteral("您的账号已在别处登录");
    const struct {
        const char* what;
        // Signs in and shows the screen where the agent asks, the clock installed.
        std::function<void(ManualClock&)> reach;
        // What the agent does that asks for the automatic sign-in.
        std::function<void(ManualClock&)> ask;
    } rows[] = {
        {"跳过 on the gesture set-up",
         [](ManualClock& clock) {
             signIn(QStringLiteral("demo_agent"), QStringLiteral("demo123"));
             ASSERT_TRUE(
                 waitUntil([] { return qobject_cast<GesturePasswordSettingViewController*>(root()); }, 20000))
                 << qPrintable(shownHudTexts());
             Clock::setInstance(&clock);
         },
         [](ManualClock&) {
             auto* setting = qobject_cast<GesturePasswordSettingViewController*>(root());
             ASSERT_TRUE(setting);
             ASSERT_TRUE(Person::clickOn(setting->skipButton()));
         }},
        {"the lock's unlock",
         [&](ManualClock& clock) {
             ASSERT_NO_FATAL_FAILURE(signInAndSetThePattern(pattern));
             Clock::setInstance(&clock);
             // Locked: ten minutes in the background while signed in.
             app().applicationDidEnterBackground();
             clock.advance(10 * 60 * 1000);
             app().applicationWillEnterForeground();
             ASSERT_TRUE(qobject_cast<GesturePasswordInputViewController*>(root()));
         },
         [&](ManualClock&) {
             drawPattern(qobject_cast<GesturePasswordInputViewController*>(root())->gestureView(), pattern);
         }},
    };
    SecretStore* const keychain = &SecretStore::shared();
    HoldingSecretStore holding(*keychain);
    Person person(app().mainWindow());
    MessageServer& server = platform().messageServer;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        freshSettings();
        ManualClock clock;
        // A step that fails leaves neither the held keychain nor the clock to the tests after it.
        struct PutBack {
            SecretStore* keychain;
            ~PutBack() {
                SecretStore::setShared(keychain);
                Clock::setInstance(nullptr);
                UserDefaulManager::setFoceOffLine(false);
            }
        } putBack{keychain};
        ASSERT_NO_FATAL_FAILURE(row.reach(clock));
        SecretStore::setShared(&holding);
        ASSERT_NO_FATAL_FAILURE(row.ask(clock));
        ASSERT_TRUE(waitUntil([&] {
            clock.advance(50);
            return holding.held() == 1;
        })) << "the automatic sign-in reads the saved password";
        const qsizetype auths = server.received(QStringLiteral("auth")).size();

        server.pushTo(QStringLiteral("demo_agent"),
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("server_msg")},
                                  {QStringLiteral("ver"), QStringLiteral("4.1")},
                                  {QStringLiteral("body"), QJsonObject{{QStringLiteral("code"), 5},
                                                                       {QStringLiteral("msgtext"), words}}}});
        ASSERT_TRUE(waitUntil([&] { return person.see(words) != nullptr; })) << "the agent is asked";
        holding.releaseAll();
        ASSERT_TRUE(testsupport::drainQueues());
        // A sign-in would have begun as the password came.
        EXPECT_FALSE(LogicManager::sharedLogicManager().isLoginning())
            << "a sign-in runs after the server's word";
        ASSERT_TRUE(waitUntil([] { return !LogicManager::sharedLogicManager().isLoginning(); }, 20000));
        // Past the reconnection's delay and the network poll's.
        clock.advance(10000);
        ASSERT_TRUE(testsupport::drainQueues());
        EXPECT_EQ(server.received(QStringLiteral("auth")).size(), auths)
            << "signed in after the server's word";
        EXPECT_FALSE(LogicManager::sharedLogicManager().isLogined());
        EXPECT_TRUE(UserDefaulManager::getAutoLoginUser().isEmpty()) << "automatic login switched back on";
        EXPECT_TRUE(person.see(words)) << "the question went";
        EXPECT_FALSE(person.see(QStringLiteral("同步中...")));
        ASSERT_TRUE(person.tap(QStringLiteral("退出程序")));
        ASSERT_TRUE(waitUntil([] { return loginScreen() != nullptr; }));
    }
}

} // namespace
