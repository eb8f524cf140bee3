#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "viewController/login/AccountSignIn.h"
#include "viewController/login/SmsCountdown.h"

class PasswordRecovery;
class QLineEdit;
class QPushButton;

// Password recovery: the registered mobile number proven by an SMS code, a
// new password set, and the account signed in with the number and the new
// password. Registered in "Main" as "GetBackPassVC"; the sign-in screen
// pushes it.
class GetBackPasswordViewController : public QWBaseController {
    Q_OBJECT
public:
    static constexpr int kIdleCodeWidth = 90;
    static constexpr int kCountingCodeWidth = 108;
    // The sign-in's answer for a device the account must verify first.
    static constexpr int kNewDevice = 100;

    GetBackPasswordViewController();
    static void registerScreen();

    // Outlets.
    QLineEdit* phoneNumberTextField;
    QLineEdit* verifyCodeTextField;
    QLineEdit* passwordTextField;
    QLineEdit* confirmPwdTextField;
    QPushButton* confirmBtn;
    QPushButton* getVerifyCodeLabel;
    int verifyCodeBtnWidthConstait = kIdleCodeWidth;

    qint64 verifyCodeTime() const { return retrieveVerifyCodeTimer_.secondsLeft(); }
    bool isCountingDown() const { return retrieveVerifyCodeTimer_.isRunning(); }
    bool isLoginTimerActive() const { return signIn_.isWaiting(); }

    // Actions.
    void getbackRetrieveVerifyCode();
    void clickConfirm();
    void textChanged();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void codeSent(qint64 expireSecs);
    void login();
    void setCodeLabel(const QString& text, bool counting);

    PasswordRecovery* recovery_;
    SmsCountdown retrieveVerifyCodeTimer_;
    AccountSignIn signIn_;
};
