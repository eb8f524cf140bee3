#include "viewController/login/BindDevViewController.h"

#include "Facade/LogicManager.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"
#include "presenter/login/DeviceVerification.h"
#include "view/PresenterNotices.h"
#include "viewController/login/AccountScreens.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kGetCode = QStringLiteral("获取验证码");

} // namespace

BindDevViewController::BindDevViewController()
    : verification_(new DeviceVerification(LogicManager::sharedLogicManager().requestContext(), this)),
      retrieveVerifyCodeTimer_(
          [this](qint64 left) { btnGetSmsCode_->setText(QStringLiteral("%1%2s").arg(kGetCode).arg(left)); },
          [this] { setCodeButton(kGetCode, QStringLiteral("#5b82c5"), 90); }),
      signIn_(this) {
    showPresenterNotices(*verification_, this);
    connect(verification_, &DeviceVerification::codeSent, this, &BindDevViewController::codeSent);
    connect(verification_, &DeviceVerification::verified, this, [this](const QString& token) {
        token_ = token;
        login();
    });
}

BindDevViewController::~BindDevViewController() = default;

void BindDevViewController::registerScreen() {
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("BindDev"),
                               [] { return new BindDevViewController(); });
}

QString BindDevViewController::maskedPhone(const QString& phone) {
    return QStringLiteral("%1******%2").arg(phone.left(3), phone.right(3));
}

void BindDevViewController::viewDidLoad() {
    setTitle(QStringLiteral("登录验证"));
    AccountScreens::setBackground(this);

    labelTip_ = new QLabel(this);
    labelTip_->setWordWrap(true);
    labelTip_->setFont(Theme::font(14));
    labelTip_->setText(QStringLiteral("为保障您的账号安全，在新设备上登录，需要验证您的手机号%1")
                           .arg(maskedPhone(mobileNum)));

    inputSmsCode_ = new QLineEdit(this);
    inputSmsCode_->setPlaceholderText(QStringLiteral("请输入验证码"));
    inputSmsCode_->setFont(Theme::font(16));
    connect(inputSmsCode_, &QLineEdit::returnPressed, inputSmsCode_, &QWidget::clearFocus);

    btnGetSmsCode_ = new QPushButton(this);
    btnGetSmsCode_->setFont(Theme::font(13));
    setCodeButton(kGetCode, QStringLiteral("#5b82c5"), 90);
    connect(btnGetSmsCode_, &QPushButton::clicked, this, [this] { tapSmsCode(); });

    btnOK_ = new QPushButton(QStringLiteral("确定"), this);
    btnOK_->setFont(Theme::font(17));
    btnOK_->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#5b82c5;border:none;}"));
    connect(btnOK_, &QPushButton::clicked, this, [this] { tapOK(); });

    // Made after the screen was shown: they show only when told to.
    for (QWidget* child : {static_cast<QWidget*>(labelTip_), static_cast<QWidget*>(inputSmsCode_),
                           static_cast<QWidget*>(btnGetSmsCode_), static_cast<QWidget*>(btnOK_)}) {
        child->show();
    }
    ViewLayer::apply(btnGetSmsCode_, {2, 0, {}, true});
    ViewLayer::apply(btnOK_, {2, 0, {}, true});
}

void BindDevViewController::resizeEvent(QResizeEvent* event) {
    QWBaseController::resizeEvent(event);
    if (!isViewLoaded()) {
        return;
    }
    const int w = width();
    labelTip_->setGeometry(15, 20, w - 30, 50);
    inputSmsCode_->setGeometry(15, 85, w - 30 - layoutBtnSmsCode_ - 10, 40);
    btnGetSmsCode_->setGeometry(w - 15 - layoutBtnSmsCode_, 85, layoutBtnSmsCode_, 40);
    btnOK_->setGeometry(15, 145, w - 30, 44);
}

void BindDevViewController::setCodeButton(const QString& title, const QString& color, int width) {
    btnGetSmsCode_->setText(title);
    btnGetSmsCode_->setStyleSheet(
        QStringLiteral("QPushButton{color:white;background:%1;border:none;}").arg(color));
    layoutBtnSmsCode_ = width;
    const int w = this->width();
    inputSmsCode_->setGeometry(15, 85, w - 30 - layoutBtnSmsCode_ - 10, 40);
    btnGetSmsCode_->setGeometry(w - 15 - layoutBtnSmsCode_, 85, layoutBtnSmsCode_, 40);
}

QString BindDevViewController::sn() const {
    return verification_->sn();
}

void BindDevViewController::tapSmsCode() {
    verification_->requestCode(mobileNum);
}

void BindDevViewController::codeSent(qint64 expireSecs) {
    setCodeButton(QStringLiteral("%1%2s").arg(kGetCode).arg(SmsCountdown::startValue(expireSecs)),
                  QStringLiteral("#dddddd"), 108);
    retrieveVerifyCodeTimer_.start(expireSecs);
}

void BindDevViewController::tapOK() {
    verification_->verify(mobileNum, inputSmsCode_->text());
}

void BindDevViewController::login() {
    // The verified sign-in always starts online and always saves the password. Either outcome ends the
    // screen, and the shell's after it has gone: the gesture step, or the error and the sign-in screen.
    signIn_.start(userPin, passwd, token_, &AccountSignIn::finish);
}
