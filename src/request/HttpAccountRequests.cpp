#include "request/HttpAccountRequests.h"

#include "platform/log/Log.h"

namespace {

QVariantMap accountParams(const SessionFacts& facts, const QString& ptype, const QVariantMap& own) {
    QVariantMap params = RequestBase::getSpecialParams(facts);
    params.insert(QStringLiteral("ptype"), ptype);
    params.insert(QStringLiteral("lang"), QStringLiteral("zh_CN"));
    params.insert(QStringLiteral("app"), QStringLiteral("vu.ruvozi"));
    params.insert(own);
    return params;
}

const QString kPath = QStringLiteral("/api");

} // namespace

std::shared_ptr<HttpSendSmsVerifyCode>
HttpSendSmsVerifyCode::requestWithMobileNum(const SessionFacts& facts, const QString& mobile, bool isRegistor,
                                            bool isBindDev, Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-发送短信验证码】"));
    const QString action = isBindDev    ? QStringLiteral("mobile_login")
                           : isRegistor ? QStringLiteral("register")
                                        : QStringLiteral("findpwd");
    const QVariantMap params =
        accountParams(facts, QStringLiteral("send_sms_verify_code"),
                      {{QStringLiteral("mobile"), mobile}, {QStringLiteral("action"), action}});
    return launch<HttpSendSmsVerifyCode>(serverAddress(facts, 3), kPath, params, std::move(didSuccecc),
                                         std::move(didFailed));
}

std::shared_ptr<HttpVerifySmsCode>
HttpVerifySmsCode::requestWithMobileNum(const SessionFacts& facts, const QString& mobile, const QString& code,
                                        const QString& sn, Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-验证短信】"));
    const QVariantMap params = accountParams(
        facts, QStringLiteral("verify_sms_code"),
        {{QStringLiteral("mobile"), mobile}, {QStringLiteral("code"), code}, {QStringLiteral("sn"), sn}});
    return launch<HttpVerifySmsCode>(serverAddress(facts, 3), kPath, params, std::move(didSuccecc),
                                     std::move(didFailed));
}

std::shared_ptr<HttpCheckMobile> HttpCheckMobile::requestWithMobileNum(const SessionFacts& facts,
                                                                       const QString& mobile,
                                                                       Success didSuccecc,
                                                                       Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-mobile去重】"));
    const QVariantMap params =
        accountParams(facts, QStringLiteral("check_register"), {{QStringLiteral("mobile"), mobile}});
    return launch<HttpCheckMobile>(serverAddress(facts, 3), kPath, params, std::move(didSuccecc),
                                   std::move(didFailed));
}

std::shared_ptr<HttpRegister> HttpRegister::requestWithToken(const SessionFacts& facts, const QString& token,
                                                             const QString& mobile, const QString& pin,
                                                             const QString& pwd, const QString& dvc,
                                                             Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-注册】"));
    const QVariantMap params = accountParams(facts, QStringLiteral("register"),
                                             {{QStringLiteral("token"), token},
                                              {QStringLiteral("mobile"), mobile},
                                              {QStringLiteral("pin"), pin},
                                              {QStringLiteral("pwd"), pwd},
                                              {QStringLiteral("dvc"), dvc}});
    return launch<HttpRegister>(serverAddress(facts, 3), kPath, params, std::move(didSuccecc),
                                std::move(didFailed));
}

std::shared_ptr<HttpFindPwd> HttpFindPwd::requestWithMobileNum(const SessionFacts& facts,
                                                               const QString& mobile, const QString& token,
                                                               const QString& pwd, Success didSuccecc,
                                                               Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-找回密码】"));
    const QVariantMap params = accountParams(
        facts, QStringLiteral("find_pwd"),
        {{QStringLiteral("token"), token}, {QStringLiteral("mobile"), mobile}, {QStringLiteral("pwd"), pwd}});
    return launch<HttpFindPwd>(serverAddress(facts, 3), kPath, params, std::move(didSuccecc),
                               std::move(didFailed));
}

std::shared_ptr<HttpCheckRegister>
HttpCheckRegister::requestWithMobileNum(const SessionFacts& facts, const QString& mobile, const QString& pin,
                                        Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-检查注册名】"));
    const QVariantMap params =
        accountParams(facts, QStringLiteral("check_register"),
                      {{QStringLiteral("mobile"), mobile}, {QStringLiteral("pin"), pin}});
    return launch<HttpCheckRegister>(serverAddress(facts, 3), kPath, params, std::move(didSuccecc),
                                     std::move(didFailed));
}
