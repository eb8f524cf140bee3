#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "viewController/login/AccountSignIn.h"
#include "viewController/login/SmsCountdown.h"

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
    // The service's answer for a password that is already the one asked for.
    static constexpr int kPasswordUnchanged = 203;
    static constexpr int kNumberRegistered = 114;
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
    bool confirmPasswordSuccess() const;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void realRequestSmsCode();
    void findPass(const QString& token);
    void login();
    void setCodeLabel(const QString& text, bool counting);

    SmsCountdown retrieveVerifyCodeTimer_;
    QString sn_;
    AccountSignIn signIn_;
};
