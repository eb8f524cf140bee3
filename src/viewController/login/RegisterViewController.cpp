#include "viewController/login/RegisterViewController.h"

#include "Facade/LogicManager.h"
#include "UI_Extensions/BaseNavViewController.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"
#include "presenter/login/Registration.h"
#include "view/PresenterNotices.h"
#include "viewController/login/AccountScreens.h"
#include "viewController/login/RegisterUserNameViewControll.h"
#include "viewController/settings/ScreenOpener.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

const QString kGetCode = QStringLiteral("获取验证码");

} // namespace

RegisterViewController::RegisterViewController()
    : registration_(new Registration(LogicManager::sharedLogicManager().requestContext(), this)),
      retrieveVerifyCodeTimer_(
          [this](qint64 left) { setCodeLabel(QStringLiteral("%1%2s").arg(kGetCode).arg(left), true); },
          [this] { setCodeLabel(kGetCode, false); }) {
    setTitle(QStringLiteral("注册"));
    phoneNumberTextField = AccountScreens::textField(this, QStringLiteral("请输入手机号"));
    phoneNumberTextField->setObjectName(QStringLiteral("phoneNumberTextField"));
    verifyCodeTextField = AccountScreens::textField(this, QStringLiteral("请输入验证码"));
    verifyCodeTextField->setObjectName(QStringLiteral("verifyCodeTextField"));
    retrieveVerifyCodeLabel = AccountScreens::button(this, kGetCode);
    retrieveVerifyCodeLabel->setObjectName(QStringLiteral("retrieveVerifyCodeLabel"));
    retrieveVerifyCodeLabel->setFont(Theme::font(13));
    readAndAgreeCheckBtn = new QPushButton(this);
    readAndAgreeCheckBtn->setObjectName(QStringLiteral("readAndAgreeCheckBtn"));
    nextBtn = AccountScreens::button(this, QStringLiteral("下一步"));
    nextBtn->setObjectName(QStringLiteral("nextBtn"));
    showPresenterNotices(*registration_, this);
    connect(registration_, &Registration::codeSent, this, &RegisterViewController::codeSent);
    connect(registration_, &Registration::verified, this, &RegisterViewController::showRegister);
}

void RegisterViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("RegisterVC"),
                               [] { return new BaseNavViewController(new RegisterViewController()); });
}

void RegisterViewController::viewDidLoad() {
    AccountScreens::setBackground(this);
    if (NavigationController* nav = navigationController()) {
        nav->setAutoFillBackground(true);
        QPalette navPal = nav->palette();
        navPal.setColor(QPalette::Window, QColor(0x5b, 0x82, 0xc5));
        nav->setPalette(navPal);
    }
    // The first screen of the registration's stack: its back leaves the registration, after the question.
    auto* back = new QPushButton(QStringLiteral("返回"));
    back->setFlat(true);
    back->setObjectName(QStringLiteral("registerBack"));
    connect(back, &QPushButton::clicked, this, [this] { navigationShouldPopOnBackButton(); });
    setLeftBarItem(back);

    setCodeLabel(kGetCode, false);
    connect(retrieveVerifyCodeLabel, &QPushButton::clicked, this, [this] { retrieveVerifyCode(); });
    AccountScreens::setTicked(readAndAgreeCheckBtn, readAndAgreeChecked_);
    connect(readAndAgreeCheckBtn, &QPushButton::clicked, this, [this] { clickReadAndAgree(); });
    auto* protocol = AccountScreens::agreementLink(this);
    connect(protocol, &QPushButton::clicked, this, [this] { clickReadRigisterProtocol(); });
    AccountScreens::setButtonEnabled(nextBtn, false);
    connect(nextBtn, &QPushButton::clicked, this, [this] { clickNext(); });
    AccountScreens::followFields(this, {phoneNumberTextField, verifyCodeTextField},
                                 [this] { textChanged(); });
    AccountScreens::showChildren(this);
}

void RegisterViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    const int w = width();
    phoneNumberTextField->setGeometry(15, 20, w - 30, 44);
    verifyCodeTextField->setGeometry(15, 74, w - 40 - verifyCodeBtnWidthConstait, 44);
    retrieveVerifyCodeLabel->setGeometry(w - 15 - verifyCodeBtnWidthConstait, 74, verifyCodeBtnWidthConstait,
                                         44);
    readAndAgreeCheckBtn->setGeometry(15, 132, 18, 18);
    if (auto* protocol = findChild<QPushButton*>(QStringLiteral("registerProtocol"))) {
        protocol->setGeometry(40, 128, w - 55, 26);
    }
    nextBtn->setGeometry(15, 170, w - 30, 44);
}

void RegisterViewController::setCodeLabel(const QString& text, bool counting) {
    retrieveVerifyCodeLabel->setText(text);
    AccountScreens::setButtonEnabled(retrieveVerifyCodeLabel, !counting);
    verifyCodeBtnWidthConstait = counting ? kCountingCodeWidth : kIdleCodeWidth;
    const int w = width();
    verifyCodeTextField->setGeometry(15, 74, w - 40 - verifyCodeBtnWidthConstait, 44);
    retrieveVerifyCodeLabel->setGeometry(w - 15 - verifyCodeBtnWidthConstait, 74, verifyCodeBtnWidthConstait,
                                         44);
}

void RegisterViewController::textChanged() {
    AccountScreens::setButtonEnabled(nextBtn, !phoneNumberTextField->text().isEmpty() &&
                                                  !verifyCodeTextField->text().isEmpty());
}

void RegisterViewController::retrieveVerifyCode() {
    registration_->requestCode(phoneNumberTextField->text());
}

void RegisterViewController::codeSent(qint64 expireSecs) {
    setCodeLabel(QStringLiteral("%1%2s").arg(kGetCode).arg(SmsCountdown::startValue(expireSecs)), true);
    retrieveVerifyCodeTimer_.start(expireSecs);
}

void RegisterViewController::clickNext() {
    registration_->verify(retrieveVerifyCodeTimer_.isRunning(), phoneNumberTextField->text(),
                          verifyCodeTextField->text(), readAndAgreeChecked_);
}

void RegisterViewController::showRegister(const QString& token) {
    token_ = token;
    auto* next = new RegisterUserNameViewControll();
    next->token = token;
    next->mobile = phoneNumberTextField->text();
    if (NavigationController* nav = navigationController()) {
        nav->pushViewController(next, true);
    } else {
        delete next;
    }
}

void RegisterViewController::clickReadAndAgree() {
    readAndAgreeChecked_ = !readAndAgreeChecked_;
    AccountScreens::setTicked(readAndAgreeCheckBtn, readAndAgreeChecked_);
}

void RegisterViewController::clickReadRigisterProtocol() {
    ScreenOpener::openWeb(this, AccountScreens::agreementUrl(), QStringLiteral("QWMorvek在线注册协议"));
}

bool RegisterViewController::navigationShouldPopOnBackButton() {
    for (QLineEdit* field : {phoneNumberTextField, verifyCodeTextField}) {
        field->clearFocus();
    }
    QPointer<RegisterViewController> self(this);
    FullScreenInputView::sharedFullScreenInputView()->showText(
        QStringLiteral("点击“返回”将中断注册，确定要返回吗？"), QStringLiteral("返回"),
        QStringLiteral("取消"), [self] {
            NavigationController* nav = self ? self->navigationController() : nullptr;
            if (!nav) {
                return;
            }
            if (nav->viewControllers().size() > 1) {
                nav->popViewControllerAnimated(true);
            } else {
                // The registration's own stack: leaving it returns to the sign-in screen.
                nav->dismissViewControllerAnimated(true);
            }
        });
    return false;
}
