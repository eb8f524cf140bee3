#include "viewController/login/AccountSignIn.h"

#include "Facade/LogicManager.h"
#include "UI_Extensions/CDQWProgressHUD.h"
#include "platform/log/Log.h"
#include "viewController/login/AccountScreens.h"
#include "viewController/login/LoginShell.h"

AccountSignIn::AccountSignIn()
    : logic_(LogicManager::sharedLogicManager()), generation_(std::make_shared<quint64>(0)) {}

AccountSignIn::~AccountSignIn() {
    // An answer after this object is gone still takes the agent on.
    timer_.stop();
}

void AccountSignIn::start(const QString& name, const QString& pwd, Done done) {
    const quint64 generation = ++*generation_;
    timer_.start(kLoginTimeoutMs, false, [this] { timeOut(); });
    std::weak_ptr<quint64> current = generation_;
    Timer* timer = &timer_;
    logic_.login(name, pwd, true, 1, 1, true, QString(),
                 [current, generation, timer,
                  done = std::move(done)](const QVariant&, const std::optional<LogicError>& error) {
                     if (const auto live = current.lock()) {
                         if (*live != generation) {
                             return; // the time-out has already left the screen
                         }
                         timer->stop();
                     }
                     CDQWProgressHUD::hideHUD();
                     done(error);
                 });
}

void AccountSignIn::timeOut() {
    ++*generation_;
    CDQWProgressHUD::hideHUD();
    logic_.logout();
    if (LoginShell* shell = LoginShell::shared()) {
        shell->showLogin();
    }
}

void AccountSignIn::finish(const std::optional<LogicError>& error) {
    LoginShell* shell = LoginShell::shared();
    if (!error) {
        if (shell) {
            shell->showGes();
        }
        return;
    }
    Log::info(QStringLiteral("登录错:%1").arg(error->localizedDescription));
    AccountScreens::toast(error->localizedDescription);
    if (shell) {
        shell->showLogin();
    }
}
