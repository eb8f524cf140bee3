/*
 * Passes a new-device code request and its check to SmsVerification, whose stored serial ties the
 * two calls together, and adds only the busy texts, the empty-code check and the hand-over of the
 * token.
 */
#include "presenter/login/DeviceVerification.h"

DeviceVerification::DeviceVerification(RequestContext context, QObject* parent)
    : SmsVerification(Purpose::NewDevice, std::move(context), parent) {}

void DeviceVerification::requestCode(const QString& mobile) {
    emit busy(QStringLiteral("请求中"));
    sendCode(mobile);
}

void DeviceVerification::verify(const QString& mobile, const QString& code) {
    if (code.isEmpty()) {
        emit toast(QStringLiteral("请输入验证码"));
        return;
    }
    emit busy(QStringLiteral("校验中"));
    checkCode(mobile, code, [this](const QString& token) {
        emit busyEnded();
        emit verified(token);
    });
}
