#pragma once

#include "request/RequestBase.h"

// The account service: SMS codes, the mobile-number check, registration and
// password recovery. Every request carries the session parameters, "ptype",
// "lang" and "app"; passwords and codes travel in the query as the service
// requires, and are masked in every log line and failure report.

class HttpSendSmsVerifyCode : public RequestBase {
public:
    HttpSendSmsVerifyCode() : RequestBase(QStringLiteral("HttpSendSmsVerifyCode")) {}
    // "action" is "mobile_login" when isBindDev, else "register" when isRegistor, else "findpwd".
    static std::shared_ptr<HttpSendSmsVerifyCode> requestWithMobileNum(const RequestContext& context,
                                                                       const QString& mobile, bool isRegistor,
                                                                       bool isBindDev, Success didSuccecc,
                                                                       Failure didFailed);
};

class HttpVerifySmsCode : public RequestBase {
public:
    HttpVerifySmsCode() : RequestBase(QStringLiteral("HttpVerifySmsCode")) {}
    static std::shared_ptr<HttpVerifySmsCode> requestWithMobileNum(const RequestContext& context,
                                                                   const QString& mobile, const QString& code,
                                                                   const QString& sn, Success didSuccecc,
                                                                   Failure didFailed);
};

// Success: the number has no account; error code 114: it has one.
class HttpCheckMobile : public RequestBase {
public:
    HttpCheckMobile() : RequestBase(QStringLiteral("HttpCheckMobile")) {}
    static std::shared_ptr<HttpCheckMobile> requestWithMobileNum(const RequestContext& context,
                                                                 const QString& mobile, Success didSuccecc,
                                                                 Failure didFailed);
};

class HttpRegister : public RequestBase {
public:
    HttpRegister() : RequestBase(QStringLiteral("HttpRegister")) {}
    static std::shared_ptr<HttpRegister> requestWithToken(const RequestContext& context, const QString& token,
                                                          const QString& mobile, const QString& pin,
                                                          const QString& pwd, const QString& dvc,
                                                          Success didSuccecc, Failure didFailed);
};

class HttpFindPwd : public RequestBase {
public:
    HttpFindPwd() : RequestBase(QStringLiteral("HttpFindPwd")) {}
    static std::shared_ptr<HttpFindPwd> requestWithMobileNum(const RequestContext& context,
                                                             const QString& mobile, const QString& token,
                                                             const QString& pwd, Success didSuccecc,
                                                             Failure didFailed);
};

class HttpCheckRegister : public RequestBase {
public:
    HttpCheckRegister() : RequestBase(QStringLiteral("HttpCheckRegister")) {}
    static std::shared_ptr<HttpCheckRegister> requestWithMobileNum(const RequestContext& context,
                                                                   const QString& mobile, const QString& pin,
                                                                   Success didSuccecc, Failure didFailed);
};
