#pragma once

#include "presenter/login/SmsVerification.h"

// A sign-in refused because this is a new device for the account: an SMS code sent to the account's
// phone is exchanged for the token with which the sign-in runs again.
class DeviceVerification : public SmsVerification {
    Q_OBJECT
public:
    explicit DeviceVerification(RequestContext context, QObject* parent = nullptr);

    // Asks for a code for the account's number.
    void requestCode(const QString& mobile);
    // Exchanges the typed code (as typed) for the token. Its busy indicator ends before `verified`: the
    // sign-in that follows shows its own.
    void verify(const QString& mobile, const QString& code);

signals:
    // The token, "" when the answer carried none.
    void verified(const QString& token);
};
