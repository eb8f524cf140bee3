// New-device verification against a message server that asks every sign-in
// for it (code 100 with the account's phone number).
#include "ShellFixture.h"

#include "Facade/CurrentSession.h"
#include "Facade/LogicManager.h"
#include "LogicManager/TrackerManager.h"
#include "UI_Extensions/sampleTextField.h"
#include "app/AppDelegate.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/NavigationController.h"
#include "testmain/TestSupport.h"
#include "viewController/login/AccountSignIn.h"
#include "viewController/login/BindDevViewController.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"

#include "Person.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>

#include <gtest/gtest.h>

using namespace shelltest;
using testsupport::Person;
using testsupport::waitUntil;

namespace {

const QString kPhone = QStringLiteral("13800000001");

class NewDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        freshSettings();
        // The server's own sign-in, which a verified one may be handed on to.
        static const MessageServer::Handler signIn = platform().messageServer.handler(QStringLiteral("auth"));
        platform().messageServer.setHandler(
            QStringLiteral("auth"), [](MessageServerConnection& connection, const QJsonObject& message) {
                const bool verified = !message.value(QStringLiteral("body"))
                                           .toObject()
                                           .value(QStringLiteral("svt"))
                                           .toString()
                                           .isEmpty();
                if (verified && verifiedSignsIn) {
                    signIn(connection, message);
                    return;
                }
                connection.reply(message, QStringLiteral("failure"),
                                 QJsonObject{{QStringLiteral("code"), 100},
                                             {QStringLiteral("msg"), kPhone},
                                             {QStringLiteral("type"), QStringLiteral("auth")}});
            });
        app();
        LogicManager::sharedLogicManager().logout();
    }
    void TearDown() override {
        verifiedSignsIn = false;
        platform().messageServer.heldReplies().stopHolding();
        platform().messageServer.heldReplies().releaseAll();
        platform().services.clearReplies();
        LogicManager::sharedLogicManager().logout();
        // Its timer must not outlive the application object, which the process exit would make it do.
        TrackerManager::sharedTrackerManager().stopRequstTrackerTask();
    }

    // Signs in and answers the verification screen it leads to.
    static BindDevViewController* reachVerification() {
        MVKLoginViewController* login = openLogin();
        Person::typeInto(login->textLoginName(), QStringLiteral("demo_agent"));
        Person::typeInto(login->password(), QStringLiteral("demo123"));
        Person::clickOn(login->btnLogin());
        auto* nav = login->navigationController();
        EXPECT_TRUE(waitUntil(
            [nav] {
                return qobject_cast<BindDevViewController*>(nav->topViewController()) &&
                       !nav->isTransitioning();
            },
            20000))
            << qPrintable(shownHudTexts());
        return qobject_cast<BindDevViewController*>(nav->topViewController());
    }

    // Asks for a code and types it in.
    static void typeTheCode(BindDevViewController* bind) {
        Person::clickOn(bind->btnGetSmsCode());
        ASSERT_TRUE(waitUntil([&] { return !bind->sn().isEmpty(); }));
        Person::typeInto(bind->inputSmsCode(), platform().services.lastSmsCode(kPhone));
    }

    // The texts the toasts and busy indicators show now.
    static QSet<QString> shownTexts() {
        const QStringList texts = shownHudTexts().split(QLatin1Char('|'), Qt::SkipEmptyParts);
        return QSet<QString>(texts.begin(), texts.end());
    }

    static qsizetype auths() {
        return platform().messageServer.receivedTypes().count(QStringLiteral("auth"));
    }

    // Whether the server signs in a sign-in that carries a verification token (else it asks for one again).
    static inline bool verifiedSignsIn = false;
};

TEST_F(NewDeviceTest, Error100OpensVerificationWithThePhoneNumber) {
    BindDevViewController* bind = reachVerification();
    ASSERT_TRUE(bind);
    EXPECT_FALSE(busyIndicatorShown());
    EXPECT_EQ(bind->title(), QStringLiteral("登录验证"));
    EXPECT_TRUE(bind->btnOK()->isVisible());
    EXPECT_EQ(bind->mobileNum, kPhone);
    EXPECT_EQ(bind->userPin, QStringLiteral("demo_agent"));
    EXPECT_EQ(bind->passwd, QStringLiteral("demo123"));
    EXPECT_EQ(bind->labelTip()->text(),
              QStringLiteral("为保障您的账号安全，在新设备上登录，需要验证您的手机号138******001"));
}

TEST_F(NewDeviceTest, CodeCountdownRunsOnceAndEnds) {
    BindDevViewController* bind = reachVerification();
    ASSERT_TRUE(bind);
    ManualClock clock;
    Clock::setInstance(&clock);
    Person::clickOn(bind->btnGetSmsCode());
    ASSERT_TRUE(waitUntil([&] { return bind->isCountingDown(); }));
    // The services give 60 s; the first tick comes at once.
    EXPECT_EQ(bind->verifyCodeTime(), 59);
    EXPECT_EQ(bind->btnGetSmsCode()->text(), QStringLiteral("获取验证码59s"));
    EXPECT_EQ(bind->layoutBtnSmsCode(), 108);
    clock.advance(1000);
    EXPECT_EQ(bind->verifyCodeTime(), 58);

    // A second code during the count restarts it without a second timer.
    const QString firstSn = bind->sn();
    Person::clickOn(bind->btnGetSmsCode());
    ASSERT_TRUE(waitUntil([&] { return bind->sn() != firstSn; }));
    EXPECT_EQ(bind->verifyCodeTime(), 60);
    clock.advance(1000);
    EXPECT_EQ(bind->verifyCodeTime(), 59);

    clock.advance(59000);
    EXPECT_FALSE(bind->isCountingDown());
    EXPECT_EQ(bind->verifyCodeTime(), BindDevViewController::kDefaultExpireSecs);
    EXPECT_EQ(bind->btnGetSmsCode()->text(), QStringLiteral("获取验证码"));
    EXPECT_EQ(bind->layoutBtnSmsCode(), 90);
    Clock::setInstance(nullptr);
}

TEST_F(NewDeviceTest, MissingOrNonPositiveExpiryCountsFrom120AndNoSerialFails) {
    BindDevViewController* bind = reachVerification();
    ASSERT_TRUE(bind);
    ManualClock clock;
    Clock::setInstance(&clock);
    const char* bodies[] = {R"({"sn":"A1","expireSecs":0})", R"({"sn":"A2","expireSecs":-5})",
                            R"({"sn":"A3"})"};
    for (const char* body : bodies) {
        platform().services.setReply(QStringLiteral("/api"),
                                     QByteArray(R"({"code":"1","body":)") + body + "}");
        Person::clickOn(bind->btnGetSmsCode());
        ASSERT_TRUE(waitUntil([&] { return bind->isCountingDown() && bind->sn().startsWith(u'A'); })) << body;
        clock.advance(200000);
        EXPECT_FALSE(bind->isCountingDown()) << body;
    }
    // The first reply of each round was 120 s: after 119 ticks the count still runs.
    platform().services.setReply(QStringLiteral("/api"), R"({"code":"1","body":{"sn":"B1","expireSecs":0}})");
    Person::clickOn(bind->btnGetSmsCode());
    ASSERT_TRUE(waitUntil([&] { return bind->sn() == u"B1"; }));
    EXPECT_EQ(bind->verifyCodeTime(), 119);
    clock.advance(118000);
    EXPECT_TRUE(bind->isCountingDown());
    clock.advance(1000);
    EXPECT_FALSE(bind->isCountingDown());

    // An answer without a serial starts nothing.
    platform().services.setReply(QStringLiteral("/api"), R"({"code":"1","body":{"expireSecs":60}})");
    Person::clickOn(bind->btnGetSmsCode());
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("获取失败")); }));
    EXPECT_FALSE(bind->isCountingDown());
    Clock::setInstance(nullptr);
}

TEST_F(NewDeviceTest, EmptyCodeIsRefusedAndAVerifiedSignInThatFailsReturnsToSignIn) {
    BindDevViewController* bind = reachVerification();
    ASSERT_TRUE(bind);
    Person::clickOn(bind->btnOK());
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(QStringLiteral("请输入验证码")); }));

    Person::clickOn(bind->btnGetSmsCode());
    ASSERT_TRUE(waitUntil([&] { return !bind->sn().isEmpty(); }));
    Person::typeInto(bind->inputSmsCode(), platform().services.lastSmsCode(kPhone));
    const qsizetype authsBefore = platform().messageServer.receivedTypes().count(QStringLiteral("auth"));
    QPointer<BindDevViewController> watched(bind);
    Person::clickOn(bind->btnOK());
    // The server refuses the verified sign-in too: its text, then a fresh sign-in screen.
    ASSERT_TRUE(waitUntil([] { return loginScreen() && loginScreen()->isAppeared(); }, 20000));
    EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(kPhone); }));
    EXPECT_FALSE(watched && watched->isLoginTimerActive());
    EXPECT_FALSE(busyIndicatorShown());
    EXPECT_EQ(platform().messageServer.receivedTypes().count(QStringLiteral("auth")), authsBefore + 1);
}

TEST_F(NewDeviceTest, AnAnswerAfterTenSecondsReturnsToSignInOnceAndTheTimeOutStaysQuiet) {
    BindDevViewController* bind = reachVerification();
    ASSERT_TRUE(bind);
    Person::clickOn(bind->btnGetSmsCode());
    ASSERT_TRUE(waitUntil([&] { return !bind->sn().isEmpty(); }));
    Person::typeInto(bind->inputSmsCode(), platform().services.lastSmsCode(kPhone));
    ManualClock clock;
    Clock::setInstance(&clock);
    platform().messageServer.setReplyDelay(QStringLiteral("auth"), 10000);
    const qsizetype authsBefore = platform().messageServer.receivedTypes().count(QStringLiteral("auth"));
    Person::clickOn(bind->btnOK());
    ASSERT_TRUE(waitUntil([&] {
        return platform().messageServer.receivedTypes().count(QStringLiteral("auth")) == authsBefore + 1;
    }));
    EXPECT_TRUE(bind->isLoginTimerActive());
    clock.advance(10000);
    ASSERT_TRUE(waitUntil([] { return loginScreen() && loginScreen()->isAppeared(); }));
    MVKLoginViewController* fresh = loginScreen();
    clock.advance(25000);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(loginScreen(), fresh);
    platform().messageServer.setReplyDelay(QStringLiteral("auth"), 0);
    Clock::setInstance(nullptr);
}

// The agent leaves the verification through its spinner while the verified sign-in's answer is held. The
// sign-in goes on without the screen, and its outcome is the shell's: signed in, the gesture step follows;
// refused, its text and a fresh sign-in screen. Either way 登录 afterwards is answered and its spinner goes:
// for the account signed in at once, else by the server.
TEST_F(NewDeviceTest, LeavingThroughTheSpinnerHandsTheVerifiedSignInsOutcomeToTheShell) {
    const struct {
        const char* what;
        bool signsIn;
    } rows[] = {{"the verified sign-in is refused", false}, {"the verified sign-in signs in", true}};
    HeldReplies& held = platform().messageServer.heldReplies();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        verifiedSignsIn = row.signsIn;
        BindDevViewController* bind = reachVerification();
        ASSERT_TRUE(bind);
        ASSERT_NO_FATAL_FAILURE(typeTheCode(bind));
        held.hold(QStringLiteral("auth"), 1);
        const qsizetype before = auths();
        Person::clickOn(bind->btnOK());
        ASSERT_TRUE(waitUntil([&] { return held.count() == 1; }))
            << "the verified sign-in reached the server";
        EXPECT_TRUE(busyIndicatorShown());

        // Back through the spinner, to the sign-in screen.
        const QPointer<BindDevViewController> left(bind);
        NavigationController* nav = bind->navigationController();
        ASSERT_TRUE(Person::clickOn(nav->backButton()));
        ASSERT_TRUE(waitUntil([&] { return left.isNull() && !nav->isTransitioning(); }));
        const QPointer<MVKLoginViewController> backTo(loginScreen());
        ASSERT_TRUE(backTo);
        EXPECT_FALSE(busyIndicatorShown()) << "the spinner stayed after its screen went";
        held.releaseAll();
        if (row.signsIn) {
            ASSERT_TRUE(waitUntil([] { return qobject_cast<GesturePasswordSettingViewController*>(root()); }))
                << "the gesture step did not follow";
            EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
        } else {
            ASSERT_TRUE(waitUntil([&] {
                return backTo.isNull() && loginScreen() && loginScreen()->isAppeared();
            })) << "no fresh sign-in screen";
            EXPECT_TRUE(waitUntil([] { return shownHudTexts().contains(kPhone); }))
                << "the refusal went untold";
            EXPECT_FALSE(LogicManager::sharedLogicManager().isLogined());
        }
        EXPECT_EQ(auths(), before + 1);

        // 登录 afterwards, on a sign-in screen that shows now.
        MVKLoginViewController* login = openLogin();
        if (row.signsIn) {
            // The account signed in is remembered with its password: the screen fills both in.
            ASSERT_TRUE(waitUntil([&] { return login->password()->text() == u"demo123"; }));
            EXPECT_EQ(login->textLoginName()->text(), QStringLiteral("demo_agent"));
        } else {
            Person::typeInto(login->textLoginName(), QStringLiteral("demo_agent"));
            Person::typeInto(login->password(), QStringLiteral("demo123"));
        }
        ASSERT_TRUE(Person::clickOn(login->btnLogin()));
        if (row.signsIn) {
            ASSERT_TRUE(waitUntil([] { return qobject_cast<GesturePasswordSettingViewController*>(root()); }))
                << "登录 while signed in went unanswered";
            EXPECT_EQ(auths(), before + 1) << "the account signed in signed in again";
            EXPECT_TRUE(LogicManager::sharedLogicManager().isLogined());
            EXPECT_TRUE(waitUntil([] { return CurrentSession::currentStore() != nullptr; }))
                << "the store the sign-in screen closed stayed closed";
        } else {
            ASSERT_TRUE(waitUntil([&] { return auths() == before + 2; })) << "登录 reached no server";
            ASSERT_TRUE(waitUntil([&] {
                return qobject_cast<BindDevViewController*>(
                    login->navigationController()->topViewController());
            }));
        }
        EXPECT_TRUE(waitUntil([] { return !busyIndicatorShown(); })) << "the spinner of 登录 stayed";
        LogicManager::sharedLogicManager().logout();
    }
}

// No answer to the verified sign-in within its 30 s: the agent is signed out and a fresh sign-in screen
// shows, without a word; the answer that comes after signs nothing in and shows nothing.
TEST_F(NewDeviceTest, NoAnswerWithinThirtySecondsSignsOutAndTheLateAnswerChangesNothing) {
    verifiedSignsIn = true;
    BindDevViewController* bind = reachVerification();
    ASSERT_TRUE(bind);
    ASSERT_NO_FATAL_FAILURE(typeTheCode(bind));
    ManualClock clock;
    Clock::setInstance(&clock);
    HeldReplies& held = platform().services.heldReplies();
    struct PutBack {
        HeldReplies& held;
        ~PutBack() {
            held.stopHolding();
            held.releaseAll();
            Clock::setInstance(nullptr);
        }
    } putBack{held};
    // The sign-in's first step, its login token, is answered late.
    platform().services.holdReplies(QStringLiteral("/loginToken/get.do"), QString(), 1);
    const qsizetype before = auths();
    const QPointer<BindDevViewController> watched(bind);
    Person::clickOn(bind->btnOK());
    ASSERT_TRUE(waitUntil([&] { return held.count() == 1; })) << "the verified sign-in asked for its token";
    clock.advance(AccountSignIn::kLoginTimeoutMs - 1);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_TRUE(watched && watched->isLoginTimerActive());
    EXPECT_TRUE(busyIndicatorShown());
    // What shows beside the spinner (a toast of an earlier step may still show on the clock).
    QSet<QString> beside = shownTexts();
    beside.remove(QStringLiteral("校验中"));

    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return loginScreen() && loginScreen()->isAppeared(); }));
    MVKLoginViewController* fresh = loginScreen();
    EXPECT_FALSE(watched && watched->isLoginTimerActive());
    EXPECT_FALSE(busyIndicatorShown());
    EXPECT_EQ(shownTexts() - beside, QSet<QString>()) << "the time-out says something";
    EXPECT_FALSE(LogicManager::sharedLogicManager().isLogined());

    held.releaseAll();
    ASSERT_TRUE(testsupport::drainQueues());
    clock.advance(5000);
    ASSERT_TRUE(testsupport::drainQueues());
    EXPECT_EQ(auths(), before) << "the late answer went on to sign in";
    EXPECT_EQ(loginScreen(), fresh);
    EXPECT_FALSE(LogicManager::sharedLogicManager().isLogined());
    EXPECT_EQ(shownTexts() - beside, QSet<QString>()) << "the late answer says something";
}

TEST_F(NewDeviceTest, PhoneMaskKeepsThreeDigitsAtEachEnd) {
    EXPECT_EQ(BindDevViewController::maskedPhone(QStringLiteral("13912345678")),
              QStringLiteral("139******678"));
}

} // namespace
