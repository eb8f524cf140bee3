#include "viewController/login/AccountSignIn.h"

#include "UI_Extensions/CDQWProgressHUD.h"
#include "platform/log/Log.h"
#include "viewController/login/AccountScreens.h"
#include "viewController/login/LoginShell.h"

AccountSignIn::AccountSignIn(QWidget* screen) : screen_(screen) {}

void AccountSignIn::start(const QString& name, const QString& pwd, const QString& svt, Done done) {
    waiting_ = true;
    busy_ = CDQWProgressHUD::showHUD(screen_);
    LogicManager::sharedLogicManager().login(
        name, pwd, true, 1, 1, true, svt,
        toScreen(screen_,
                 [this, done = std::move(done)](const std::optional<LogicError>& error) {
                     waiting_ = false;
                     busy_.hideHUD();
                     done(error);
                 }),
        kLoginTimeoutMs);
}

LogicManager::LoginCallback AccountSignIn::toScreen(QObject* screen, Done done) {
    return [screen = QPointer<QObject>(screen),
            done = std::move(done)](const QVariant&, const std::optional<LogicError>& error) {
        if (screen) {
            done(error);
        } else {
            finish(error);
        }
    };
}

void AccountSignIn::finish(const std::optional<LogicError>& error) {
    LoginShell* shell = LoginShell::shared();
    if (!error) {
        if (shell) {
            shell->showGes();
        }
        return;
    }
    if (error->code != LogicManager::kErrorLoginTimedOut) {
        Log::info(QStringLiteral("登录错:%1").arg(error->localizedDescription));
        AccountScreens::toast(error->localizedDescription);
    }
    if (shell) {
        shell->showLogin();
    }
}
