#pragma once

#include "UI_Extensions/QWBaseController.h"
#include "viewController/login/AccountSignIn.h"
#include "viewController/login/SmsCountdown.h"

class DeviceVerification;
class QLabel;
class QLineEdit;
class QPushButton;

// Finishes a sign-in the server refused because this is a new device for the
// account: an SMS code sent to the account's phone is exchanged for a
// verification token, with which the sign-in runs again. Registered in the
// storyboard "Main" as "BindDev".
class BindDevViewController : public QWBaseController {
    Q_OBJECT
public:
    static constexpr int kDefaultExpireSecs = SmsCountdown::kDefaultExpireSecs;

    BindDevViewController();
    ~BindDevViewController() override;

    static void registerScreen();
    // "abc******xyz": the first and last three characters of the phone number.
    static QString maskedPhone(const QString& phone);

    // Set by the sign-in screen before the push.
    QString userPin;
    QString passwd;
    QString mobileNum;

    // Outlets.
    QLabel* labelTip() const { return labelTip_; }
    QPushButton* btnGetSmsCode() const { return btnGetSmsCode_; }
    // The width of the code button.
    int layoutBtnSmsCode() const { return layoutBtnSmsCode_; }
    QLineEdit* inputSmsCode() const { return inputSmsCode_; }
    QPushButton* btnOK() const { return btnOK_; }

    qint64 verifyCodeTime() const { return retrieveVerifyCodeTimer_.secondsLeft(); }
    bool isCountingDown() const { return retrieveVerifyCodeTimer_.isRunning(); }
    QString sn() const;
    QString token() const { return token_; }
    bool isLoginTimerActive() const { return signIn_.isWaiting(); }

    // Actions.
    void tapSmsCode();
    void tapOK();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void login();
    void setCodeButton(const QString& title, const QString& color, int width);
    void codeSent(qint64 expireSecs);

    QLabel* labelTip_ = nullptr;
    QPushButton* btnGetSmsCode_ = nullptr;
    int layoutBtnSmsCode_ = 90;
    QLineEdit* inputSmsCode_ = nullptr;
    QPushButton* btnOK_ = nullptr;

    DeviceVerification* verification_;
    SmsCountdown retrieveVerifyCodeTimer_;
    QString token_;
    AccountSignIn signIn_;
};
