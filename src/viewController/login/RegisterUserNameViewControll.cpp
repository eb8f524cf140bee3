#include "viewController/login/RegisterUserNameViewControll.h"

#include "Facade/LogicManager.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Theme.h"
#include "presenter/login/AccountRegistration.h"
#include "view/PresenterNotices.h"
#include "viewController/login/AccountScreens.h"
#include "viewController/settings/ScreenOpener.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

RegisterUserNameViewControll::RegisterUserNameViewControll()
    : registration_(new AccountRegistration(LogicManager::sharedLogicManager().requestContext(), this)),
      signIn_(this) {
    setTitle(QStringLiteral("注册"));
    userNameTextField = AccountScreens::textField(this, QStringLiteral("请输入用户名"));
    userNameTextField->setObjectName(QStringLiteral("userNameTextField"));
    passwordTextField = AccountScreens::textField(this, QStringLiteral("请输入密码"), true);
    passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    confirmPwdTextField = AccountScreens::textField(this, QStringLiteral("请再次输入密码"), true);
    confirmPwdTextField->setObjectName(QStringLiteral("confirmPwdTextField"));
    readProtocolCheckBtn = new QPushButton(this);
    readProtocolCheckBtn->setObjectName(QStringLiteral("readProtocolCheckBtn"));
    registerBtn = AccountScreens::button(this, QStringLiteral("注册"));
    registerBtn->setObjectName(QStringLiteral("registerBtn"));
    showPresenterNotices(*registration_, this);
    connect(registration_, &AccountRegistration::registered, this, &RegisterUserNameViewControll::login);
}

void RegisterUserNameViewControll::viewDidLoad() {
    AccountScreens::setBackground(this);
    AccountScreens::setTicked(readProtocolCheckBtn, alreadyReadProtocol_);
    connect(readProtocolCheckBtn, &QPushButton::clicked, this, [this] { clickReadProtocolCheck(); });
    auto* protocol = AccountScreens::agreementLink(this);
    connect(protocol, &QPushButton::clicked, this, [this] { clickReadRegisterProtocol(); });
    AccountScreens::setButtonEnabled(registerBtn, false);
    connect(registerBtn, &QPushButton::clicked, this, [this] { clickRegister(); });
    AccountScreens::followFields(this, {userNameTextField, passwordTextField, confirmPwdTextField},
                                 [this] { textChanged(); });
    AccountScreens::showChildren(this);
}

void RegisterUserNameViewControll::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    const int w = width();
    userNameTextField->setGeometry(15, 20, w - 30, 44);
    passwordTextField->setGeometry(15, 74, w - 30, 44);
    confirmPwdTextField->setGeometry(15, 128, w - 30, 44);
    readProtocolCheckBtn->setGeometry(15, 186, 18, 18);
    if (auto* protocol = findChild<QPushButton*>(QStringLiteral("registerProtocol"))) {
        protocol->setGeometry(40, 182, w - 55, 26);
    }
    registerBtn->setGeometry(15, 224, w - 30, 44);
}

void RegisterUserNameViewControll::textChanged() {
    AccountScreens::setButtonEnabled(registerBtn, !userNameTextField->text().isEmpty() &&
                                                      !passwordTextField->text().isEmpty() &&
                                                      !confirmPwdTextField->text().isEmpty());
}

void RegisterUserNameViewControll::clickRegister() {
    registration_->registerAccount(token, mobile, userNameTextField->text(), passwordTextField->text(),
                                   confirmPwdTextField->text(), alreadyReadProtocol_,
                                   LogicManager::sharedLogicManager().getUUID());
}

void RegisterUserNameViewControll::login() {
    // A sign-in error, 100 included, is shown like any other and ends on the sign-in screen.
    signIn_.start(userNameTextField->text(), passwordTextField->text(), QString(), &AccountSignIn::finish);
}

void RegisterUserNameViewControll::clickReadProtocolCheck() {
    alreadyReadProtocol_ = !alreadyReadProtocol_;
    AccountScreens::setTicked(readProtocolCheckBtn, alreadyReadProtocol_);
}

void RegisterUserNameViewControll::clickReadRegisterProtocol() {
    ScreenOpener::openWeb(this, AccountScreens::agreementUrl(), QStringLiteral("QWMorvek在线注册协议"));
}

void RegisterUserNameViewControll::clickBack() {
    if (NavigationController* nav = navigationController()) {
        nav->popViewControllerAnimated(true);
    }
}

bool RegisterUserNameViewControll::navigationShouldPopOnBackButton() {
    for (QLineEdit* field : {userNameTextField, passwordTextField, confirmPwdTextField}) {
        field->clearFocus();
    }
    QPointer<RegisterUserNameViewControll> self(this);
    FullScreenInputView::sharedFullScreenInputView()->showText(
        QStringLiteral("点击“返回”将中断注册，确定要返回吗？"), QStringLiteral("返回"),
        QStringLiteral("取消"), [self] {
            if (self && self->navigationController()) {
                self->navigationController()->popToRootViewControllerAnimated(true);
            }
        });
    return false;
}
