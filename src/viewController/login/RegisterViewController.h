#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "viewController/login/SmsCountdown.h"

class QLineEdit;
class QPushButton;
class Registration;

// Registration, step 1: proves that the user holds a mobile number not yet
// registered (number check, SMS code, code check), then opens step 2 with the
// verification token. Registered in "Main" as "RegisterVC", inside the
// navigation stack that the sign-in screen presents.
class RegisterViewController : public QWBaseController {
    Q_OBJECT
public:
    static constexpr int kIdleCodeWidth = 90;
    static constexpr int kCountingCodeWidth = 108;

    RegisterViewController();
    static void registerScreen();

    // Outlets.
    QLineEdit* phoneNumberTextField;
    QLineEdit* verifyCodeTextField;
    // Acts as the button that asks for a code and shows the countdown.
    QPushButton* retrieveVerifyCodeLabel;
    int verifyCodeBtnWidthConstait = kIdleCodeWidth;
    QPushButton* readAndAgreeCheckBtn;
    QPushButton* nextBtn;

    bool readAndAgreeChecked() const { return readAndAgreeChecked_; }
    qint64 verifyCodeTime() const { return retrieveVerifyCodeTimer_.secondsLeft(); }
    bool isCountingDown() const { return retrieveVerifyCodeTimer_.isRunning(); }
    QString token() const { return token_; }

    // Actions.
    void retrieveVerifyCode();
    void clickNext();
    void clickReadAndAgree();
    void clickReadRigisterProtocol();
    void textChanged();
    bool navigationShouldPopOnBackButton() override;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void codeSent(qint64 expireSecs);
    void showRegister(const QString& token);
    void setCodeLabel(const QString& text, bool counting);

    bool readAndAgreeChecked_ = true;
    Registration* registration_;
    SmsCountdown retrieveVerifyCodeTimer_;
    QString token_;
};
