/*
 * Sends SMS codes and checks them for the account screens. sendCode stores the serial from the
 * reply in sn_, and checkCode sends that serial back with the typed code, so the order is send,
 * then check. Both expect the caller to have shown the busy indicator; sendCode ends it itself,
 * while checkCode leaves it up on success for the caller's next step. The static helpers turn form
 * faults and request errors into toast texts.
 */
#include "presenter/login/SmsVerification.h"

#include "Utility/NSDictionary_Extend.h"
#include "Utility/QwShopUtility.h"
#include "request/HttpAccountRequests.h"

#include <QJsonObject>
#include <QPointer>

namespace {

QJsonObject replyBody(const QJsonValue& reply) {
    return getDicElementForKey(reply.toObject(), QStringLiteral("body"));
}

} // namespace

SmsVerification::SmsVerification(Purpose purpose, RequestContext context, QObject* parent)
    : Presenter(parent), purpose_(purpose), context_(std::move(context)) {}

QString SmsVerification::failureText(const std::optional<RequestError>& error) {
    if (!error || error->localizedDescription.isEmpty()) {
        return QStringLiteral("连接服务器失败");
    }
    return error->localizedDescription;
}

// The order decides which fault is told: with no usable code and a bad number, the missing code is
// named first.
QString SmsVerification::codeFormProblem(bool codeUsable, const QString& phone, const QString& code) {
    if (!codeUsable) {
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

QString SmsVerification::passwordFormProblem(const QString& password, const QString& confirmation) {
    if (!QwShopUtility::validPassword(password)) {
        return QStringLiteral("密码由6-20位数字、字母和符号两种以上组成");
    }
    if (password != confirmation) {
        return QStringLiteral("两次输入的密码不一致");
    }
    return QString();
}

void SmsVerification::fail(const std::optional<RequestError>& error) {
    emit busyEnded();
    emit toast(failureText(error));
}

void SmsVerification::sendCode(const QString& mobile) {
    QPointer<SmsVerification> self(this);
    // The two flags encode the purpose: Register gives true, false; NewDevice gives false, true;
    // FindPassword gives false, false.
    HttpSendSmsVerifyCode::requestWithMobileNum(
        context(), mobile, purpose_ == Purpose::Register, purpose_ == Purpose::NewDevice,
        [self](const QJsonValue& reply) {
            if (!self) {
                return;
            }
            emit self->busyEnded();
            const QJsonObject body = replyBody(reply);
            // The serial is replaced before it is tested, so a reply without one also discards the
            // serial of an earlier code.
            self->sn_ = getStringElementForKey(body, QStringLiteral("sn"));
            if (self->sn_.isEmpty()) {
                emit self->toast(QStringLiteral("获取失败"));
                return;
            }
            emit self->codeSent(getIntegerElementForKey(body, QStringLiteral("expireSecs")));
        },
        [self](const std::optional<RequestError>& error) {
            if (self) {
                self->fail(error);
            }
        });
}

void SmsVerification::checkCode(const QString& mobile, const QString& code,
                                std::function<void(const QString& token)> checked) {
    QPointer<SmsVerification> self(this);
    HttpVerifySmsCode::requestWithMobileNum(
        context(), mobile, code, sn_,
        [self, checked = std::move(checked)](const QJsonValue& reply) {
            // Derived presenters capture a bare this in checked; that holds only because the
            // callback runs behind this test.
            if (self) {
                checked(getStringElementForKey(replyBody(reply), QStringLiteral("token")));
            }
        },
        [self](const std::optional<RequestError>& error) {
            if (self) {
                self->fail(error);
            }
        });
}
