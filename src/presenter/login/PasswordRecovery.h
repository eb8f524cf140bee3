#pragma once

#include "presenter/login/SmsVerification.h"

// Password recovery: the registered number proven by an SMS code, then the new password set with the
// verification token.
class PasswordRecovery : public SmsVerification {
    Q_OBJECT
public:
    // The number check's answer for a number that has an account: the one this screen wants.
    static constexpr qint64 kNumberRegistered = 114;
    // The reset's answer for a password that already is the one asked for: as good as set.
    static constexpr qint64 kPasswordUnchanged = 203;

    explicit PasswordRecovery(RequestContext context, QObject* parent = nullptr);

    // Checks that the number has an account, then asks for a code for it.
    void requestCode(const QString& mobile);
    // Checks the form (a code whose countdown still runs, the number, the code, the new password and its
    // confirmation), then the code, then sets the password.
    void confirm(bool codeUsable, const QString& mobile, const QString& code, const QString& password,
                 const QString& confirmation);

signals:
    // The new password is set; the busy indicator has ended.
    void passwordSet();

private:
    void findPass(const QString& mobile, const QString& token, const QString& password);
};
