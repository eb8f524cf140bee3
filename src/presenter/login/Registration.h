#pragma once

#include "presenter/login/SmsVerification.h"

// Registration, step 1: proves that the user holds a mobile number not yet registered (number check,
// SMS code, code check) and hands the verification token to step 2.
class Registration : public SmsVerification {
    Q_OBJECT
public:
    explicit Registration(RequestContext context, QObject* parent = nullptr);

    // Checks that the number has no account, then asks for a code for it.
    void requestCode(const QString& mobile);
    // Checks the form (a code whose countdown still runs, the number, the code, the agreement), then the
    // code.
    void verify(bool codeUsable, const QString& mobile, const QString& code, bool agreed);

signals:
    // The code was right: the token, never empty.
    void verified(const QString& token);
};
