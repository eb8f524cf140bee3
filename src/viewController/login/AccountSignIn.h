#pragma once

#include "platform/dispatch/Timer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LogicManager;
struct LogicError;

// The sign-in that follows a registration or a password reset: the account
// and its new password, automatic login on, the password saved, online, under
// a 30 s time-out. When the time-out comes first, the agent is logged out and
// the sign-in screen shown, and the late answer is ignored.
class AccountSignIn {
public:
    static constexpr qint64 kLoginTimeoutMs = 30000;
    using Done = std::function<void(const std::optional<LogicError>& error)>;

    AccountSignIn();
    ~AccountSignIn();

    // done runs once with the answer, unless the time-out came first.
    void start(const QString& name, const QString& pwd, Done done);
    bool isWaiting() const { return timer_.isActive(); }

    // What most callers do with the answer: the gesture step, or the error as
    // a toast and the sign-in screen.
    static void finish(const std::optional<LogicError>& error);

private:
    void timeOut();

    // The facade that signs in (and out, at the time-out); it lives as long as the process.
    LogicManager& logic_;
    Timer timer_;
    // Shared with the pending answer, which may outlive this object.
    std::shared_ptr<quint64> generation_;
};
