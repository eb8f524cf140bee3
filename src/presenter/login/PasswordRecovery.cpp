/*
 * Resets a password through a chain of requests, each started from the reply to the one before.
 * requestCode asks whether the number is known and then has the base class send a code; confirm
 * has the code checked and passes the resulting token to findPass, which sets the password. The
 * busy indicator goes up once per chain, so whichever step ends the chain has to take it down.
 */
#include "presenter/login/PasswordRecovery.h"

#include "Utility/QwShopUtility.h"
#include "request/HttpAccountRequests.h"

#include <QPointer>

PasswordRecovery::PasswordRecovery(RequestContext context, QObject* parent)
    : SmsVerification(Purpose::FindPassword, std::move(context), parent) {}

void PasswordRecovery::requestCode(const QString& mobile) {
    if (!QwShopUtility::validPhoneNumber(mobile)) {
        emit toast(QStringLiteral("请输入正确的手机号码"));
        return;
    }
    emit busy(QStringLiteral("请求中"));
    QPointer<PasswordRecovery> self(this);
    // The outcomes are reversed here: a plain success means the number is unknown and ends the
    // attempt, while error 114 is the answer that lets the code be sent.
    HttpCheckMobile::requestWithMobileNum(
        context(), mobile,
        [self](const QJsonValue&) {
            if (!self) {
                return;
            }
            emit self->busyEnded();
            emit self->toast(QStringLiteral("手机号未注册"));
        },
        [self, mobile](const std::optional<RequestError>& error) {
            if (!self) {
                return;
            }
            if (!error || error->code != kNumberRegistered) {
                emit self->busyEnded();
                emit self->toast(QStringLiteral("连接服务器失败"));
                return;
            }
            self->sendCode(mobile);
        });
}

void PasswordRecovery::confirm(bool codeUsable, const QString& mobile, const QString& code,
                               const QString& password, const QString& confirmation) {
    if (const QString problem = codeFormProblem(codeUsable, mobile, code); !problem.isEmpty()) {
        emit toast(problem);
        return;
    }
    if (const QString problem = passwordFormProblem(password, confirmation); !problem.isEmpty()) {
        emit toast(problem);
        return;
    }
    emit busy(QStringLiteral("校验中"));
    // The new password travels in the callback, so the one set is the one the form check passed,
    // even if the fields change meanwhile.
    checkCode(mobile, code,
              [this, mobile, password](const QString& token) { findPass(mobile, token, password); });
}

void PasswordRecovery::findPass(const QString& mobile, const QString& token, const QString& password) {
    // checkCode hands on a reply without a token as an empty string; it is stopped here, before
    // the reset is asked for.
    if (token.isEmpty()) {
        emit busyEnded();
        emit toast(QStringLiteral("校验失败"));
        return;
    }
    QPointer<PasswordRecovery> self(this);
    HttpFindPwd::requestWithMobileNum(
        context(), mobile, token, password,
        [self](const QJsonValue&) {
            if (!self) {
                return;
            }
            emit self->busyEnded();
            emit self->passwordSet();
        },
        [self](const std::optional<RequestError>& error) {
            if (!self) {
                return;
            }
            if (error && error->code == kPasswordUnchanged) {
                emit self->busyEnded();
                emit self->passwordSet();
                return;
            }
            self->fail(error);
        });
}
