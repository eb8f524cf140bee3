// Registration and password recovery as a new user meets them: from the
// sign-in screen, against the local platform's account service (SMS codes
// read back from it) and message server, with the countdown on the manual
// clock, up to the sign-in that follows.
#include "SettingsScreenSupport.h"

#include "Facade/LogicManager.h"
#include "app/AppDelegate.h"
#include "platform/ui/Window.h"
#include "viewController/login/BindDevViewController.h"
#include "viewController/login/GetBackPasswordViewController.h"
#include "viewController/login/MVKLoginViewController.h"
#include "viewController/login/RegisterUserNameViewControll.h"
#include "viewController/login/RegisterViewController.h"
#include "viewController/lxGesturelock/GesturePasswordSettingViewController.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class AccountScreenTest : public settingstest::SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        LogicManager::sharedLogicManager().logout();
        app().showLogin();
        ASSERT_TRUE(advanceUntil([&] { return login() != nullptr; }));
    }

    void TearDown() override {
        platform().services.clearReplies();
        platform().messageServer.setSignInRefusal(0);
        SettingsFixture::TearDown();
    }

    static MVKLoginViewController* login() {
        auto* screen = find<MVKLoginViewController>();
        return screen && screen->isAppeared() ? screen : nullptr;
    }

    // The screen once it shows: made after a reply from the platform (real time), shown after its push (the
    // clock).
    template <class T> static T* shown() {
        waitUntil([] { return find<T>() != nullptr; }, 30000);
        T* screen = nullptr;
        advanceUntil([&] {
            screen = find<T>();
            return screen && screen->isAppeared();
        });
        return screen;
    }

    static QString code(const QString& mobile) { return platform().services.lastSmsCode(mobile); }

    static void type(QLineEdit* field, const QString& text) {
        field->clear();
        typeText(field, text);
    }

    // The back button of the navigation bar holding the screen.
    static QAbstractButton* backButton(ViewController* screen) {
        for (QAbstractButton* button :
             screen->navigationController()->navigationBar()->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->text().contains(u"返回"_s)) {
                return button;
            }
        }
        return nullptr;
    }

    // The gesture set-up that follows a successful sign-in is the window's root.
    static bool signedInAs(const QString& pin) {
        return waitUntil(
                   [] {
                       return qobject_cast<GesturePasswordSettingViewController*>(
                                  app().mainWindow()->rootViewController()) != nullptr;
                   },
                   30000) &&
               LogicManager::sharedLogicManager().isLogined() &&
               LogicManager::sharedLogicManager().currentPin() == pin;
    }
};

TEST_F(AccountScreenTest, RegistrationEndToEndWithTheCodeTheCountdownAndTheSignIn) {
    click(login()->registerBtn());
    auto* step1 = shown<RegisterViewController>();
    ASSERT_TRUE(step1);
    EXPECT_TRUE(step1->readAndAgreeChecked());
    EXPECT_FALSE(step1->nextBtn->isEnabled());
    EXPECT_FALSE(screenshot(u"account_register_step1.png"_s).isEmpty());

    // Next without a code asks for one first.
    const QString mobile = u"13900000021"_s;
    type(step1->phoneNumberTextField, mobile);
    type(step1->verifyCodeTextField, u"123456"_s);
    EXPECT_TRUE(step1->nextBtn->isEnabled());
    click(step1->nextBtn);
    EXPECT_TRUE(waitForToast(u"请先获取验证码"_s));
    advance(2500);

    click(step1->retrieveVerifyCodeLabel);
    ASSERT_TRUE(waitUntil([&] { return step1->isCountingDown(); }));
    // The platform gives 60 s; the first tick runs at once.
    EXPECT_EQ(step1->retrieveVerifyCodeLabel->text(), u"获取验证码59s"_s);
    EXPECT_EQ(step1->verifyCodeBtnWidthConstait, RegisterViewController::kCountingCodeWidth);
    EXPECT_FALSE(step1->retrieveVerifyCodeLabel->isEnabled());
    EXPECT_FALSE(screenshot(u"account_register_counting.png"_s).isEmpty());

    // Untick the agreement: refused.
    type(step1->verifyCodeTextField, code(mobile));
    click(step1->readAndAgreeCheckBtn);
    click(step1->nextBtn);
    EXPECT_TRUE(waitForToast(u"请先阅读并同意QWMorvek在线注册协议"_s));
    advance(2500);
    click(step1->readAndAgreeCheckBtn);

    // The countdown on the clock: after it ends the code is no longer accepted.
    advance((step1->verifyCodeTime() - 1) * 1000);
    EXPECT_TRUE(step1->isCountingDown());
    EXPECT_EQ(step1->retrieveVerifyCodeLabel->text(), u"获取验证码1s"_s);
    advance(1000);
    EXPECT_FALSE(step1->isCountingDown());
    EXPECT_EQ(step1->retrieveVerifyCodeLabel->text(), u"获取验证码"_s);
    EXPECT_EQ(step1->verifyCodeBtnWidthConstait, RegisterViewController::kIdleCodeWidth);
    click(step1->nextBtn);
    EXPECT_TRUE(waitForToast(u"请先获取验证码"_s));
    advance(2500);

    click(step1->retrieveVerifyCodeLabel);
    ASSERT_TRUE(waitUntil([&] { return step1->isCountingDown(); }));
    type(step1->verifyCodeTextField, code(mobile));
    click(step1->nextBtn);
    auto* step2 = shown<RegisterUserNameViewControll>();
    ASSERT_TRUE(step2);
    EXPECT_EQ(step2->mobile, mobile);
    EXPECT_FALSE(step2->token.isEmpty());

    // The back button asks first; "取消" stays.
    QAbstractButton* back = backButton(step2);
    ASSERT_TRUE(back);
    click(back);
    ASSERT_TRUE(FullScreenInputView::sharedFullScreenInputView()->isShown());
    EXPECT_FALSE(screenshot(u"account_register_back_veto.png"_s).isEmpty());
    click(findButton(u"取消"_s));
    advance(500);
    EXPECT_EQ(shown<RegisterUserNameViewControll>(), step2);

    // The rules before any request.
    type(step2->userNameTextField, u"ab"_s);
    type(step2->passwordTextField, u"abc123"_s);
    type(step2->confirmPwdTextField, u"abc123"_s);
    click(step2->registerBtn);
    EXPECT_TRUE(waitForToast(u"用户名由4-20位汉字、字母、数字及‘_’‘－’组成"_s));
    advance(2500);
    type(step2->userNameTextField, u"newagent21"_s);
    type(step2->confirmPwdTextField, u"ABC123"_s);
    click(step2->registerBtn);
    EXPECT_TRUE(waitForToast(u"两次输入的密码不一致"_s));
    advance(2500);
    type(step2->confirmPwdTextField, u"abc123"_s);
    EXPECT_FALSE(screenshot(u"account_register_step2.png"_s).isEmpty());

    // The platform's message server learns of the new account as the real one does.
    platform().messageServer.addAccount(u"newagent21"_s, u"abc123"_s);
    click(step2->registerBtn);
    ASSERT_TRUE(signedInAs(u"newagent21"_s));
    EXPECT_TRUE(platform().services.received(u"/api"_s).size() > 0);
}

TEST_F(AccountScreenTest, ARegisteredNumberIsRefusedWithTheServicesText) {
    click(login()->registerBtn());
    auto* step1 = shown<RegisterViewController>();
    ASSERT_TRUE(step1);
    type(step1->phoneNumberTextField, u"13800000001"_s);
    click(step1->retrieveVerifyCodeLabel);
    EXPECT_TRUE(waitForToast(u"该手机号已注册"_s));
    EXPECT_FALSE(step1->isCountingDown());

    // The back of the first step leaves the registration after the question.
    advance(2500);
    click(step1->findChild<QPushButton*>(u"registerBack"_s)
              ? step1->findChild<QPushButton*>(u"registerBack"_s)
              : backButton(step1));
    ASSERT_TRUE(FullScreenInputView::sharedFullScreenInputView()->isShown());
    click(FullScreenInputView::sharedFullScreenInputView()->btnSend);
    EXPECT_TRUE(advanceUntil([] { return !find<RegisterViewController>(); }));
    EXPECT_TRUE(login());
}

TEST_F(AccountScreenTest, RecoveryAnsweredWith203SignsInWithTheNumber) {
    click(login()->forgetPwdBtn());
    auto* screen = shown<GetBackPasswordViewController>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), u"找回密码"_s);
    EXPECT_FALSE(screen->confirmBtn->isEnabled());

    // A number without an account never reaches the code request.
    type(screen->phoneNumberTextField, u"13900000099"_s);
    click(screen->getVerifyCodeLabel);
    EXPECT_TRUE(waitForToast(u"手机号未注册"_s));
    EXPECT_TRUE(code(u"13900000099"_s).isEmpty());
    advance(2500);

    const QString mobile = u"13800000002"_s; // the demo team leader's
    type(screen->phoneNumberTextField, mobile);
    click(screen->getVerifyCodeLabel);
    ASSERT_TRUE(waitUntil([&] { return screen->isCountingDown(); }));
    // Digits only, without a unit.
    EXPECT_EQ(screen->getVerifyCodeLabel->text(), u"获取验证码59"_s);
    type(screen->verifyCodeTextField, code(mobile));
    type(screen->passwordTextField, u"123456"_s);
    type(screen->confirmPwdTextField, u"123456"_s);
    EXPECT_TRUE(screen->confirmBtn->isEnabled());
    click(screen->confirmBtn);
    EXPECT_TRUE(waitForToast(u"密码由6-20位数字、字母和符号两种以上组成"_s));
    advance(2500);
    type(screen->passwordTextField, u"demo123"_s);
    type(screen->confirmPwdTextField, u"demo124"_s);
    click(screen->confirmBtn);
    EXPECT_TRUE(waitForToast(u"两次输入的密码不一致"_s));
    advance(2500);
    EXPECT_FALSE(screenshot(u"account_recovery.png"_s).isEmpty());

    // The same password again: the service answers 203, which signs in like a success.
    type(screen->confirmPwdTextField, u"demo123"_s);
    platform().messageServer.addAccount(mobile, u"demo123"_s);
    click(screen->confirmBtn);
    ASSERT_TRUE(signedInAs(mobile));
    bool answered203 = false;
    for (const auto& r : platform().services.received(u"/api"_s)) {
        answered203 = answered203 || r.query.queryItemValue(u"ptype"_s) == u"find_pwd";
    }
    EXPECT_TRUE(answered203);
}

TEST_F(AccountScreenTest, RecoveryFailuresAndTheNewDeviceStep) {
    click(login()->forgetPwdBtn());
    auto* screen = shown<GetBackPasswordViewController>();
    ASSERT_TRUE(screen);
    const QString mobile = u"13800000003"_s; // the demo staff's

    // A number check failing with another code, or without an answer, shows "连接服务器失败".
    type(screen->phoneNumberTextField, mobile);
    platform().services.setReply(u"/api"_s, R"({"code":"7","msg":"系统繁忙"})");
    click(screen->getVerifyCodeLabel);
    EXPECT_TRUE(waitForToast(u"连接服务器失败"_s));
    EXPECT_FALSE(shownHudTexts().contains(u"系统繁忙"_s));
    platform().services.clearReplies();
    advance(2500);

    // Confirm without a running countdown.
    type(screen->verifyCodeTextField, u"1"_s);
    type(screen->passwordTextField, u"new456"_s);
    type(screen->confirmPwdTextField, u"new456"_s);
    click(screen->confirmBtn);
    EXPECT_TRUE(waitForToast(u"请先获取验证码"_s));
    advance(2500);

    // A new device: the sign-in's 100 pushes the verification with the number and the new password.
    click(screen->getVerifyCodeLabel);
    ASSERT_TRUE(waitUntil([&] { return screen->isCountingDown(); }));
    type(screen->verifyCodeTextField, code(mobile));
    platform().messageServer.addAccount(mobile, u"new456"_s);
    platform().messageServer.setSignInRefusal(100);
    click(screen->confirmBtn);
    auto* bind = shown<BindDevViewController>();
    ASSERT_TRUE(bind);
    EXPECT_EQ(bind->userPin, mobile);
    EXPECT_EQ(bind->mobileNum, mobile);
    EXPECT_EQ(bind->passwd, u"new456"_s);
    EXPECT_FALSE(screen->isLoginTimerActive());
    EXPECT_FALSE(screenshot(u"account_recovery_new_device.png"_s).isEmpty());
}

} // namespace
