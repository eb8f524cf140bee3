#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "viewController/login/AccountSignIn.h"

class AccountRegistration;
class QLineEdit;
class QPushButton;

// Registration, step 2: a user name and a password, registered with step 1's
// verification token and the device id; the new account is then signed in.
class RegisterUserNameViewControll : public QWBaseController {
    Q_OBJECT
public:
    RegisterUserNameViewControll();

    // Set by step 1 before the push.
    QString token;
    QString mobile;

    // Outlets.
    QLineEdit* userNameTextField;
    QLineEdit* passwordTextField;
    QLineEdit* confirmPwdTextField;
    QPushButton* readProtocolCheckBtn;
    QPushButton* registerBtn;

    bool alreadyReadProtocol() const { return alreadyReadProtocol_; }
    bool isLoginTimerActive() const { return signIn_.isWaiting(); }

    // Actions.
    void clickRegister();
    void clickReadProtocolCheck();
    void clickReadRegisterProtocol();
    void clickBack();
    void textChanged();
    bool navigationShouldPopOnBackButton() override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void login();

    bool alreadyReadProtocol_ = true;
    AccountRegistration* registration_;
    AccountSignIn signIn_;
};
