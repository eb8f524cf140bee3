#pragma once

#include "presenter/Presenter.h"
#include "request/RequestContext.h"

#include <memory>

// Registration, step 2: a user name and a password registered with step 1's verification token and the
// device id.
class AccountRegistration : public Presenter {
    Q_OBJECT
public:
    // The account service is asked with that context: before a sign-in, the device's facts and no scope.
    explicit AccountRegistration(RequestContext context, QObject* parent = nullptr);

    // Checks the user name, the password, its confirmation and the agreement, in that order, then
    // registers. Its busy indicator ends before `registered`: the sign-in that follows shows its own.
    void registerAccount(const QString& token, const QString& mobile, const QString& userName,
                         const QString& password, const QString& confirmation, bool agreed,
                         const QString& deviceId);

signals:
    void registered();

private:
    const RequestContext context_;
};
