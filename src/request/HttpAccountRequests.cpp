/*
 * Builds the account service's calls: sending and checking SMS codes, checking a number or a name,
 * registering and recovering a password. Each static method logs a fixed title, has accountParams
 * merge its own pairs into the common ones, and hands the map to launch with the same path and
 * server selector. The calls therefore differ only in "ptype", their own pairs and the class
 * launched. No state is kept here between calls, so a value that one call needs from an earlier
 * reply has to come back in as an argument.
 */
#include "request/HttpAccountRequests.h"

#include "platform/log/Log.h"

namespace {

// The order of the inserts decides who wins when a key occurs twice, because QVariantMap::insert
// replaces the earlier value. The session pairs go in first, the three fixed ones next and the
// caller's own last, so an own "app" would replace "vu.ruvozi". Moving the last insert up would
// let the common values overwrite a request's arguments.
QVariantMap accountParams(const SessionFacts& facts, const QString& ptype, const QVariantMap& own) {
    QVariantMap params = RequestBase::getSpecialParams(facts);
    params.insert(QStringLiteral("ptype"), ptype);
    params.insert(QStringLiteral("lang"), QStringLiteral("zh_CN"));
    params.insert(QStringLiteral("app"), QStringLiteral("vu.ruvozi"));
    params.insert(own);
    return params;
}

// One path serves all six calls; the service can tell them apart only by the parameters, chiefly
// "ptype".
const QString kPath = QStringLiteral("/api");

} // namespace

std::shared_ptr<HttpSendSmsVerifyCode>
HttpSendSmsVerifyCode::requestWithMobileNum(const RequestContext& context, const QString& mobile,
                                            bool isRegistor, bool isBindDev, Success didSuccecc,
                                            Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-发送短信验证码】"));
    // isBindDev is tested first, so it wins when both flags are set: true and true give
    // "mobile_login", not "register". With both false the code is asked for password recovery.
    const QString action = isBindDev    ? QStringLiteral("mobile_login")
                           : isRegistor ? QStringLiteral("register")
                                        : QStringLiteral("findpwd");
    const QVariantMap params =
        accountParams(context.facts(), QStringLiteral("send_sms_verify_code"),
                      {{QStringLiteral("mobile"), mobile}, {QStringLiteral("action"), action}});
    // The callbacks were taken by value and are moved on here, so neither may be used in this
    // function after this call.
    return launch<HttpSendSmsVerifyCode>(context, serverAddress(context.facts(), 3), kPath, params,
                                         std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpVerifySmsCode>
HttpVerifySmsCode::requestWithMobileNum(const RequestContext& context, const QString& mobile,
                                        const QString& code, const QString& sn, Success didSuccecc,
                                        Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-验证短信】"));
    // The three values are sent as given; nothing here checks for an empty number or code, so that
    // is left to the caller and the service.
    const QVariantMap params = accountParams(
        context.facts(), QStringLiteral("verify_sms_code"),
        {{QStringLiteral("mobile"), mobile}, {QStringLiteral("code"), code}, {QStringLiteral("sn"), sn}});
    return launch<HttpVerifySmsCode>(context, serverAddress(context.facts(), 3), kPath, params,
                                     std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpCheckMobile> HttpCheckMobile::requestWithMobileNum(const RequestContext& context,
                                                                       const QString& mobile,
                                                                       Success didSuccecc,
                                                                       Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-mobile去重】"));
    // HttpCheckRegister uses the same "ptype"; what sets this call apart is that it adds only
    // "mobile" and no "pin" of its own.
    const QVariantMap params = accountParams(context.facts(), QStringLiteral("check_register"),
                                             {{QStringLiteral("mobile"), mobile}});
    return launch<HttpCheckMobile>(context, serverAddress(context.facts(), 3), kPath, params,
                                   std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpRegister> HttpRegister::requestWithToken(const RequestContext& context,
                                                             const QString& token, const QString& mobile,
                                                             const QString& pin, const QString& pwd,
                                                             const QString& dvc, Success didSuccecc,
                                                             Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-注册】"));
    // "pin" is the name to be registered. As an own pair it is inserted last, so it replaces a
    // "pin" the session parameters may hold.
    const QVariantMap params = accountParams(context.facts(), QStringLiteral("register"),
                                             {{QStringLiteral("token"), token},
                                              {QStringLiteral("mobile"), mobile},
                                              {QStringLiteral("pin"), pin},
                                              {QStringLiteral("pwd"), pwd},
                                              {QStringLiteral("dvc"), dvc}});
    return launch<HttpRegister>(context, serverAddress(context.facts(), 3), kPath, params,
                                std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpFindPwd> HttpFindPwd::requestWithMobileNum(const RequestContext& context,
                                                               const QString& mobile, const QString& token,
                                                               const QString& pwd, Success didSuccecc,
                                                               Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-找回密码】"));
    // No "pin" is added here: of the request's own pairs, only "token" and "mobile" say whose
    // password "pwd" becomes.
    const QVariantMap params = accountParams(
        context.facts(), QStringLiteral("find_pwd"),
        {{QStringLiteral("token"), token}, {QStringLiteral("mobile"), mobile}, {QStringLiteral("pwd"), pwd}});
    return launch<HttpFindPwd>(context, serverAddress(context.facts(), 3), kPath, params,
                               std::move(didSuccecc), std::move(didFailed));
}

std::shared_ptr<HttpCheckRegister>
HttpCheckRegister::requestWithMobileNum(const RequestContext& context, const QString& mobile,
                                        const QString& pin, Success didSuccecc, Failure didFailed) {
    Log::info(QStringLiteral("【HTTP-检查注册名】"));
    // Both values go out together, so the reply covers the number as well as the name, not the
    // name alone.
    const QVariantMap params =
        accountParams(context.facts(), QStringLiteral("check_register"),
                      {{QStringLiteral("mobile"), mobile}, {QStringLiteral("pin"), pin}});
    return launch<HttpCheckRegister>(context, serverAddress(context.facts(), 3), kPath, params,
                                     std::move(didSuccecc), std::move(didFailed));
}
