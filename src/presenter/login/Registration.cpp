/*
 * Runs the number check and the code check that come before an account is registered. requestCode
 * has a code sent only after the service has accepted the number, and verify exchanges the typed
 * code for a token using the serial that sendCode kept, so a code has to be requested first.
 */
#include "presenter/login/Registration.h"

#include "Utility/QwShopUtility.h"
#include "request/HttpAccountRequests.h"

#include <QPointer>

Registration::Registration(RequestContext context, QObject* parent)
    : SmsVerification(Purpose::Register, std::move(context), parent) {}

void Registration::requestCode(const QString& mobile) {
    if (!QwShopUtility::validPhoneNumber(mobile)) {
        emit toast(QStringLiteral("请输入正确的手机号码"));
        return;
    }
    emit busy(QStringLiteral("请求中"));
    // The reply may arrive after the presenter is destroyed; the guarded pointer is null then and
    // both callbacks do nothing.
    QPointer<Registration> self(this);
    // The number is free: the code follows, the busy indicator still up.
    HttpCheckMobile::requestWithMobileNum(
        context(), mobile,
        [self, mobile](const QJsonValue&) {
            if (self) {
                self->sendCode(mobile);
            }
        },
        [self](const std::optional<RequestError>& error) {
            if (self) {
                self->fail(error);
            }
        });
}

void Registration::verify(bool codeUsable, const QString& mobile, const QString& code, bool agreed) {
    if (const QString problem = codeFormProblem(codeUsable, mobile, code); !problem.isEmpty()) {
        emit toast(problem);
        return;
    }
    if (!agreed) {
        emit toast(QStringLiteral("请先阅读并同意QWMorvek在线注册协议"));
        return;
    }
    emit busy(QStringLiteral("校验验证码"));
    checkCode(mobile, code, [this](const QString& token) {
        emit busyEnded();
        // Without a token step 2 has nothing to register with, so verified is withheld.
        if (token.isEmpty()) {
            emit toast(QStringLiteral("验证码失效"));
            return;
        }
        emit verified(token);
    });
}
