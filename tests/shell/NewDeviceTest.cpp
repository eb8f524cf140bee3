// New-device verification against a message server that asks every sign-in
// for it (code 100 with the account's phone number).
#include "ShellFixture.h"

#include "Facade/LogicManager.h"
#include "LogicManager/TrackerManager.h"
#include "UI_Extensions/sampleTextField.h"
#include "app/AppDelegate.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/NavigationController.h"
#include "testmain/TestSupport.h"
#include "viewController/login/BindDevViewController.h"
#include "viewController/login/MVKLoginViewController.h"

#include "Person.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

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
        platform().messageServer.setHandler(
            QStringLiteral("auth"), [](MessageServerConnection& connection, const QJsonObject& message) {
                connection.reply(message, QStringLiteral("failure"),
                                 QJsonObject{{QStringLiteral("code"), 100},
                                             {QStringLiteral("msg"), kPhone},
                                             {QStringLiteral("type"), QStringLiteral("auth")}});
            });
        app();
        LogicManager::sharedLogicManager().logout();
    }
    void TearDown() override {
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

TEST_F(NewDeviceTest, PhoneMaskKeepsThreeDigitsAtEachEnd) {
    EXPECT_EQ(BindDevViewController::maskedPhone(QStringLiteral("13912345678")),
              QStringLiteral("139******678"));
}

} // namespace
