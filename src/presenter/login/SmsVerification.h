#pragma once

#include "presenter/Presenter.h"
#include "request/RequestContext.h"
#include "request/RequestError.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The step the account screens share: an SMS code sent to a mobile number, and the code the agent typed
// exchanged for a verification token. Each screen's presenter adds its own request to it. Replies that
// arrive after the presenter is gone do nothing.
class SmsVerification : public Presenter {
    Q_OBJECT
public:
    // Why the code is asked for; the service words its message by it.
    enum class Purpose { Register, FindPassword, NewDevice };

    // The account service is asked with that context: before a sign-in, the device's facts and no scope.
    SmsVerification(Purpose purpose, RequestContext context, QObject* parent = nullptr);

    // The serial of the last code sent, which its check needs; empty before.
    QString sn() const { return sn_; }

    // The service's message; "连接服务器失败" when the failure carries none (no answer, a body that is not
    // JSON), so the agent is never shown an empty toast.
    static QString failureText(const std::optional<RequestError>& error);
    // The first fault of a filled-in code form, as its toast text; empty when there is none. A code is only
    // taken while its countdown runs.
    static QString codeFormProblem(bool codeUsable, const QString& phone, const QString& code);
    // The first fault of a new password and its confirmation, as its toast text; empty when there is none.
    static QString passwordFormProblem(const QString& password, const QString& confirmation);

signals:
    // A code is on its way: the countdown starts from this expiry (as given; the countdown reads a
    // missing or non-positive one as its default).
    void codeSent(qint64 expireSecs);

protected:
    // Asks for a code for the number, with the busy indicator already shown; ends it. An answer without a
    // serial tells "获取失败", a failure its text.
    void sendCode(const QString& mobile);
    // Checks the typed code against the last serial, with the busy indicator already shown. `checked` gets
    // the token ("" when the answer has none) and the busy indicator still shown; a failure ends it and
    // tells its text.
    void checkCode(const QString& mobile, const QString& code,
                   std::function<void(const QString& token)> checked);
    // Ends the busy indicator and tells the failure's text.
    void fail(const std::optional<RequestError>& error);
    // What the requests are made with.
    const RequestContext& context() const { return context_; }

private:
    const Purpose purpose_;
    const RequestContext context_;
    QString sn_;
};
