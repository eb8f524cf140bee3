#include "viewController/login/GetBackPasswordViewController.h"

#include "Facade/LogicManager.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "presenter/login/PasswordRecovery.h"
#include "view/PresenterNotices.h"
#include "viewController/login/AccountScreens.h"
#include "viewController/login/BindDevViewController.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kGetCode = QStringLiteral("获取验证码");

} // namespace

GetBackPasswordViewController::GetBackPasswordViewController()
    : recovery_(new PasswordRecovery(LogicManager::sharedLogicManager().requestContext(), this)),
      retrieveVerifyCodeTimer_([this](qint64 left) { setCodeLabel(kGetCode + QString::number(left), true); },
                               [this] { setCodeLabel(kGetCode, false); }),
      signIn_(this) {
    setTitle(QStringLiteral("找回密码"));
    phoneNumberTextField = AccountScreens::textField(this, QStringLiteral("请输入注册的手机号"));
    phoneNumberTextField->setObjectName(QStringLiteral("phoneNumberTextField"));
    verifyCodeTextField = AccountScreens::textField(this, QStringLiteral("请输入验证码"));
    verifyCodeTextField->setObjectName(QStringLiteral("verifyCodeTextField"));
    passwordTextField = AccountScreens::textField(this, QStringLiteral("请输入新密码"), true);
    passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    confirmPwdTextField = AccountScreens::textField(this, QStringLiteral("请再次输入新密码"), true);
    confirmPwdTextField->setObjectName(QStringLiteral("confirmPwdTextField"));
    getVerifyCodeLabel = AccountScreens::button(this, kGetCode);
    getVerifyCodeLabel->setObjectName(QStringLiteral("getVerifyCodeLabel"));
    getVerifyCodeLabel->setFont(Theme::font(13));
    confirmBtn = AccountScreens::button(this, QStringLiteral("确定"));
    confirmBtn->setObjectName(QStringLiteral("confirmBtn"));
    showPresenterNotices(*recovery_, this);
    connect(recovery_, &PasswordRecovery::codeSent, this, &GetBackPasswordViewController::codeSent);
    connect(recovery_, &PasswordRecovery::passwordSet, this, &GetBackPasswordViewController::login);
}

void GetBackPasswordViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("GetBackPassVC"),
                               [] { return new GetBackPasswordViewController(); });
}

void GetBackPasswordViewController::viewDidLoad() {
    AccountScreens::setBackground(this);
    setCodeLabel(kGetCode, false);
    connect(getVerifyCodeLabel, &QPushButton::clicked, this, [this] { getbackRetrieveVerifyCode(); });
    AccountScreens::setButtonEnabled(confirmBtn, false);
    connect(confirmBtn, &QPushButton::clicked, this, [this] { clickConfirm(); });
    AccountScreens::followFields(
        this, {phoneNumberTextField, verifyCodeTextField, passwordTextField, confirmPwdTextField},
        [this] { textChanged(); });
    AccountScreens::showChildren(this);
}

void GetBackPasswordViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    const int w = width();
    phoneNumberTextField->setGeometry(15, 20, w - 30, 44);
    verifyCodeTextField->setGeometry(15, 74, w - 40 - verifyCodeBtnWidthConstait, 44);
    getVerifyCodeLabel->setGeometry(w - 15 - verifyCodeBtnWidthConstait, 74, verifyCodeBtnWidthConstait, 44);
    passwordTextField->setGeometry(15, 128, w - 30, 44);
    confirmPwdTextField->setGeometry(15, 182, w - 30, 44);
    confirmBtn->setGeometry(15, 246, w - 30, 44);
}

void GetBackPasswordViewController::setCodeLabel(const QString& text, bool counting) {
    getVerifyCodeLabel->setText(text);
    AccountScreens::setButtonEnabled(getVerifyCodeLabel, !counting);
    verifyCodeBtnWidthConstait = counting ? kCountingCodeWidth : kIdleCodeWidth;
    const int w = width();
    verifyCodeTextField->setGeometry(15, 74, w - 40 - verifyCodeBtnWidthConstait, 44);
    getVerifyCodeLabel->setGeometry(w - 15 - verifyCodeBtnWidthConstait, 74, verifyCodeBtnWidthConstait, 44);
}

void GetBackPasswordViewController::textChanged() {
    bool filled = true;
    for (QLineEdit* field :
         {phoneNumberTextField, verifyCodeTextField, passwordTextField, confirmPwdTextField}) {
        filled = filled && !field->text().isEmpty();
    }
    AccountScreens::setButtonEnabled(confirmBtn, filled);
}

void GetBackPasswordViewController::getbackRetrieveVerifyCode() {
    recovery_->requestCode(phoneNumberTextField->text());
}

void GetBackPasswordViewController::codeSent(qint64 expireSecs) {
    // A missing, zero or negative expiry counts 120 s, as on the other code screens.
    setCodeLabel(kGetCode + QString::number(SmsCountdown::startValue(expireSecs)), true);
    retrieveVerifyCodeTimer_.start(expireSecs);
}

void GetBackPasswordViewController::clickConfirm() {
    recovery_->confirm(retrieveVerifyCodeTimer_.isRunning(), phoneNumberTextField->text(),
                       verifyCodeTextField->text(), passwordTextField->text(), confirmPwdTextField->text());
}

void GetBackPasswordViewController::login() {
    const QString phone = phoneNumberTextField->text();
    const QString password = passwordTextField->text();
    // While the screen lives: its own outcome, the new-device step where the device is new.
    signIn_.start(phone, password, QString(),
                  [this, phone, password](const std::optional<LogicError>& error) {
                      if (!error || error->code != kNewDevice || !navigationController()) {
                          AccountSignIn::finish(error);
                          return;
                      }
                      auto* bind = new BindDevViewController();
                      bind->userPin = phone;
                      bind->mobileNum = phone;
                      bind->passwd = password;
                      navigationController()->pushViewController(bind, true);
                  });
}
