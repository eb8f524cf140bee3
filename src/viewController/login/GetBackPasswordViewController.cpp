#include "viewController/login/GetBackPasswordViewController.h"

#include "LogicManager/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "Utility/NSDictionary_Extend.h"
#include "Utility/QwShopUtility.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "request/HttpAccountRequests.h"
#include "viewController/login/AccountScreens.h"
#include "viewController/login/BindDevViewController.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kGetCode = QStringLiteral("获取验证码");

} // namespace

GetBackPasswordViewController::GetBackPasswordViewController()
    : retrieveVerifyCodeTimer_([this](qint64 left) { setCodeLabel(kGetCode + QString::number(left), true); },
                               [this] { setCodeLabel(kGetCode, false); }) {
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

bool GetBackPasswordViewController::confirmPasswordSuccess() const {
    return passwordTextField->text() == confirmPwdTextField->text();
}

void GetBackPasswordViewController::getbackRetrieveVerifyCode() {
    if (!QwShopUtility::validPhoneNumber(phoneNumberTextField->text())) {
        AccountScreens::toast(QStringLiteral("请输入正确的手机号码"));
        return;
    }
    CDQWProgressHUD::showHUDWithText(QStringLiteral("请求中"));
    QPointer<GetBackPasswordViewController> self(this);
    HttpCheckMobile::requestWithMobileNum(
        phoneNumberTextField->text(),
        [](const QJsonValue&) {
            CDQWProgressHUD::hideHUD();
            AccountScreens::toast(QStringLiteral("手机号未注册"));
        },
        [self](const std::optional<RequestError>& error) {
            if (!error || error->code != kNumberRegistered) {
                CDQWProgressHUD::hideHUD();
                AccountScreens::toast(QStringLiteral("连接服务器失败"));
                return;
            }
            if (!self) {
                CDQWProgressHUD::hideHUD();
                return;
            }
            self->realRequestSmsCode();
        });
}

void GetBackPasswordViewController::realRequestSmsCode() {
    AccountScreens::requestSmsCode(
        this, phoneNumberTextField->text(), false, [this](const QString& sn, qint64 expire) {
            sn_ = sn;
            // A missing, zero or negative expiry counts 120 s, as on the other code screens.
            setCodeLabel(kGetCode + QString::number(SmsCountdown::startValue(expire)), true);
            retrieveVerifyCodeTimer_.start(expire);
        });
}

void GetBackPasswordViewController::clickConfirm() {
    if (const QString problem = AccountScreens::codeFormProblem(
            retrieveVerifyCodeTimer_.isRunning(), phoneNumberTextField->text(), verifyCodeTextField->text());
        !problem.isEmpty()) {
        AccountScreens::toast(problem);
        return;
    }
    if (!QwShopUtility::validPassword(passwordTextField->text())) {
        AccountScreens::toast(QStringLiteral("密码由6-20位数字、字母和符号两种以上组成"));
        return;
    }
    if (!confirmPasswordSuccess()) {
        AccountScreens::toast(QStringLiteral("两次输入的密码不一致"));
        return;
    }
    CDQWProgressHUD::showHUDWithText(QStringLiteral("校验中"));
    QPointer<GetBackPasswordViewController> self(this);
    HttpVerifySmsCode::requestWithMobileNum(
        phoneNumberTextField->text(), verifyCodeTextField->text(), sn_,
        [self](const QJsonValue& reply) {
            if (!self) {
                CDQWProgressHUD::hideHUD();
                return;
            }
            const QJsonObject body = getDicElementForKey(reply.toObject(), QStringLiteral("body"));
            self->findPass(getStringElementForKey(body, QStringLiteral("token")));
        },
        [](const std::optional<RequestError>& error) {
            CDQWProgressHUD::hideHUD();
            AccountScreens::toast(AccountScreens::failureText(error));
        });
}

void GetBackPasswordViewController::findPass(const QString& token) {
    if (token.isEmpty()) {
        CDQWProgressHUD::hideHUD();
        AccountScreens::toast(QStringLiteral("校验失败"));
        return;
    }
    QPointer<GetBackPasswordViewController> self(this);
    HttpFindPwd::requestWithMobileNum(
        phoneNumberTextField->text(), token, passwordTextField->text(),
        [self](const QJsonValue&) {
            CDQWProgressHUD::hideHUD();
            if (self) {
                self->login();
            }
        },
        [self](const std::optional<RequestError>& error) {
            CDQWProgressHUD::hideHUD();
            if (error && error->code == kPasswordUnchanged) {
                if (self) {
                    self->login();
                }
                return;
            }
            AccountScreens::toast(AccountScreens::failureText(error));
        });
}

void GetBackPasswordViewController::login() {
    const QString phone = phoneNumberTextField->text();
    const QString password = passwordTextField->text();
    QPointer<GetBackPasswordViewController> self(this);
    signIn_.start(phone, password, [self, phone, password](const std::optional<LogicError>& error) {
        if (!error || error->code != kNewDevice || !self || !self->navigationController()) {
            AccountSignIn::finish(error);
            return;
        }
        auto* bind = new BindDevViewController();
        bind->userPin = phone;
        bind->mobileNum = phone;
        bind->passwd = password;
        self->navigationController()->pushViewController(bind, true);
    });
}
