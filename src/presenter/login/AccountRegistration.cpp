/*
 * Checks a sign-up form, sends the registration and turns its outcome into signals. Name, password
 * and consent are checked in that order, and the first that fails gives one toast and ends the
 * call with nothing sent. Once the request is out, its answer brings busyEnded(), then either
 * registered() or a toast with the failure's text.
 */
#include "presenter/login/AccountRegistration.h"

#include "Utility/QwShopUtility.h"
#include "presenter/login/SmsVerification.h"
#include "request/HttpAccountRequests.h"

#include <QPointer>

AccountRegistration::AccountRegistration(RequestContext context, QObject* parent)
    : Presenter(parent), context_(std::move(context)) {}

void AccountRegistration::registerAccount(const QString& token, const QString& mobile,
                                          const QString& userName, const QString& password,
                                          const QString& confirmation, bool agreed, const QString& deviceId) {
    if (!QwShopUtility::validUserName(userName)) {
        emit toast(QStringLiteral("用户名由4-20位汉字、字母、数字及‘_’‘－’组成"));
        return;
    }
    if (const QString problem = SmsVerification::passwordFormProblem(password, confirmation);
        !problem.isEmpty()) {
        emit toast(problem);
        return;
    }
    if (!agreed) {
        emit toast(QStringLiteral("请先阅读并同意QWMorvek在线注册协议"));
        return;
    }
    emit busy(QStringLiteral("注册中"));
    // The presenter may be destroyed while the request runs; the guarded pointer is then null, and
    // the late answer is dropped without a signal.
    QPointer<AccountRegistration> self(this);
    HttpRegister::requestWithToken(
        context_, token, mobile, userName, password, deviceId,
        [self](const QJsonValue&) {
            if (self) {
                emit self->busyEnded();
                emit self->registered();
            }
        },
        [self](const std::optional<RequestError>& error) {
            if (!self) {
                return;
            }
            emit self->busyEnded();
            emit self->toast(SmsVerification::failureText(error));
        });
}
