#include "viewController/login/AccountScreens.h"

#include "LogicManager/LogicManager.h"
#include "UI_Extensions/FullScreenInputView.h"
#include "Utility/QwShopUtility.h"
#include "platform/ui/Bundle.h"
#include "platform/ui/Theme.h"
#include "platform/ui/ViewLayer.h"

#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

// The account (open) service's kind among the HTTP service kinds.
constexpr int kAccountService = 3;

} // namespace

void AccountScreens::toast(const QString& text) {
    FullScreenInputView::sharedFullScreenInputView()->showAlertText(text, {});
}

QString AccountScreens::failureText(const std::optional<RequestError>& error) {
    if (!error || error->localizedDescription.isEmpty()) {
        return QStringLiteral("连接服务器失败");
    }
    return error->localizedDescription;
}

QString AccountScreens::agreementUrl() {
    const QString base =
        LogicManager::sharedLogicManager().getHttpServerIp(kAccountService).value_or(QString());
    return base + QStringLiteral("/agreement/h5/mvk.html");
}

QLineEdit* AccountScreens::textField(QWidget* parent, const QString& placeholder, bool secure) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFont(Theme::font(15));
    if (secure) {
        field->setEchoMode(QLineEdit::Password);
    }
    return field;
}

QPushButton* AccountScreens::button(QWidget* parent, const QString& title) {
    auto* b = new QPushButton(title, parent);
    b->setFont(Theme::font(15));
    ViewLayer::apply(b, {2, 0, {}, true});
    return b;
}

void AccountScreens::setButtonEnabled(QPushButton* button, bool enabled) {
    button->setEnabled(enabled);
    button->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border:none;}")
                              .arg(enabled ? QStringLiteral("#5b82c5") : QStringLiteral("#dddddd")));
}

void AccountScreens::setTicked(QPushButton* box, bool ticked) {
    box->setIcon(QPixmap::fromImage(
        Bundle::imageNamed(ticked ? QStringLiteral("login_check1") : QStringLiteral("login_check0"))));
    // The pictures are drawn white, for the sign-in screens' blue.
    box->setIconSize(QSize(16, 16));
    box->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #d8d8d8;background:#5b82c5;}"));
}

QString AccountScreens::codeFormProblem(bool codeRequested, const QString& phone, const QString& code) {
    if (!codeRequested) {
        return QStringLiteral("请先获取验证码");
    }
    if (!QwShopUtility::validPhoneNumber(phone)) {
        return QStringLiteral("请输入正确的手机号码");
    }
    if (code.isEmpty()) {
        return QStringLiteral("请输入验证码");
    }
    return QString();
}
