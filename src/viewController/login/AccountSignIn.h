#pragma once

#include "Facade/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class QWidget;
struct LogicError;

// The screens' side of a sign-in they ask for (the facade's attempt runs it): its outcome goes to the screen
// while the screen lives, and once the screen has gone (a person may leave it while the sign-in runs) to the
// shell, which goes on as the sign-in screens do (finish): the gesture step after a success, else the error
// and the sign-in screen.
//
// The sign-in that follows a registration, a password reset or a new device's verification (start): the
// account and its password, automatic login on, the password saved, online, under a 30 s time-out, with the
// screen's busy indicator until its outcome. When the time-out comes first, the agent is signed out and the
// sign-in screen shown, and a late answer is dropped.
class AccountSignIn {
public:
    static constexpr qint64 kLoginTimeoutMs = 30000;
    using Done = std::function<void(const std::optional<LogicError>& error)>;

    // The screen that asks and lives at least as long as this object.
    explicit AccountSignIn(QWidget* screen);

    // Signs in with the verification token when there is one; done gets the outcome while the screen lives.
    void start(const QString& name, const QString& pwd, const QString& svt, Done done);
    // Whether the screen awaits the outcome.
    bool isWaiting() const { return waiting_; }

    // The outcome for the screen while it lives (done), else for the shell (finish).
    static LogicManager::LoginCallback toScreen(QObject* screen, Done done);
    // What the shell does with an outcome: the gesture step, or the error as a toast (none for the time-out)
    // and the sign-in screen.
    static void finish(const std::optional<LogicError>& error);

private:
    QWidget* const screen_;
    bool waiting_ = false;
    CDQWProgressHUD::Busy busy_;
};
