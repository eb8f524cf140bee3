#include "Facade/SignInAttempt.h"

#include "Facade/LogicManager.h"
#include "LogicManager/LoginTrakerManager.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "LogicManager/UserDefaulManager.h"
#include "platform/log/Log.h"

#include <QVariantMap>

namespace {

constexpr qint64 kShowLoginDelayMs = 2000;

} // namespace

SignInAttempt::SignInAttempt(LogicManager& logic, std::shared_ptr<Session> session, bool automatic)
    : logic_(logic), session_(std::move(session)), automatic_(automatic), holdsBanner_(automatic) {}

std::shared_ptr<SignInAttempt> SignInAttempt::byHand(LogicManager& logic, std::shared_ptr<Session> session,
                                                     Credentials credentials, bool fromVC, qint64 timeoutMs,
                                                     Told told) {
    std::shared_ptr<SignInAttempt> made(new SignInAttempt(logic, std::move(session), false));
    made->credentials_ = std::move(credentials);
    made->fromVC_ = fromVC;
    made->timeoutMs_ = timeoutMs;
    made->told_ = std::move(told);
    return made;
}

std::shared_ptr<SignInAttempt> SignInAttempt::automatic(LogicManager& logic, std::shared_ptr<Session> session,
                                                        Banner banner) {
    std::shared_ptr<SignInAttempt> made(new SignInAttempt(logic, std::move(session), true));
    made->banner_ = banner;
    return made;
}

void SignInAttempt::start() {
    const std::shared_ptr<SignInAttempt> self = shared_from_this();
    tie_ = SessionTie(session_->signInScope());
    tie_.stopWith([weak = weak_from_this()] {
        if (const std::shared_ptr<SignInAttempt> attempt = weak.lock()) {
            attempt->stop();
        }
    });
    if (state_ == State::Ended) {
        return;
    }
    if (!automatic_) {
        if (timeoutMs_ > 0) {
            timeOut_.start(timeoutMs_, false, [this] { timeOut(); });
        }
        signIn();
        return;
    }
    const QVariantMap account = UserDefaulManager::getAutoLoginUser();
    credentials_.name = account.value(QStringLiteral("KUserName")).toString();
    if (credentials_.name.isEmpty()) {
        // Nothing to sign in with.
        logic_.reOnlineNeedLogin_ = false;
        endBanner();
        end();
        return;
    }
    logic_.reOnlineNeedLogin_ = true;
    credentials_.presence = account.value(QStringLiteral("KUserPresence"), 1).toInt();
    credentials_.isSavePwd = account.value(QStringLiteral("kIsSavePwd")).toInt();
    showBanner();
    state_ = State::Reading;
    UserDefaulManager::readPassword(credentials_.name,
                                    [weak = weak_from_this()](std::optional<QString> password) {
                                        if (const std::shared_ptr<SignInAttempt> attempt = weak.lock()) {
                                            attempt->passwordRead(password);
                                        }
                                    });
}

void SignInAttempt::passwordRead(const std::optional<QString>& password) {
    if (state_ != State::Reading) {
        return;
    }
    const std::shared_ptr<SignInAttempt> self = shared_from_this();
    if (!password || password->isEmpty()) {
        // Without a password no sign-in can follow: the agent signs in by hand, on the sign-in screen that
        // shows the account. The session may still be signed in (after the lock): it ends first, or it would
        // go on storing and answering while the sign-in screen's own sign-in finds it signed in.
        Log::info(QStringLiteral("automatic login failed: no readable saved password"));
        logic_.reOnlineNeedLogin_ = false;
        endBanner();
        end();
        logic_.logout();
        emit session_->signInRequested();
        return;
    }
    credentials_.password = *password;
    if (session_->isLogined()) {
        // Signed in already (the gesture step after a sign-in by hand, the lock's unlock): nothing to sync.
        endBanner();
        end();
        return;
    }
    signIn();
}

void SignInAttempt::signIn() {
    showBanner();
    state_ = State::Signing;
    const quint64 attempt = ++tries_;
    session_->setLoginning(true);
    logic_.refreshDeviceFacts();
    Log::info(QStringLiteral("用户登录:%1").arg(credentials_.name));
    session_->adaptor().login(
        credentials_.name, credentials_.password, QString::number(credentials_.presence), logic_.getUUID(),
        credentials_.svt,
        [weak = weak_from_this(), attempt](const QVariant&, const std::optional<LogicError>& error) {
            if (const std::shared_ptr<SignInAttempt> running = weak.lock()) {
                running->answered(attempt, error);
            }
        });
}

// On the main thread: the adaptor delivers every answer there.
void SignInAttempt::answered(quint64 attempt, const std::optional<LogicError>& error) {
    if (state_ != State::Signing || attempt != tries_) {
        return;
    }
    const std::shared_ptr<SignInAttempt> self = shared_from_this();
    session_->setLoginning(false);
    LoginTrakerManager& tracker = LoginTrakerManager::sharedLoginTrakerManager();
    tracker.setAuthCode(error ? error->code : 1);
    tracker.setAuthMsg(error ? error->localizedDescription : QString());
    session_->facts().update(
        [record = tracker.facts()](SessionFacts& facts) { facts.loginTracker = record; });
    emit session_->signInFinished(!error, error ? error->code : 0,
                                  error ? error->localizedDescription : QString());
    if (error) {
        refused(*error);
        return;
    }
    signedIn();
}

void SignInAttempt::signedIn() {
    session_->adaptor().clearLoginBlock();
    logic_.reOnlineNeedLogin_ = true;
    const QString pin = session_->adaptor().getPin();
    // What this agent starts from here on ends with his session; signing in again after a dropped link keeps
    // the session's work going.
    session_->setLogined(true);
    session_->beginWork(pin);
    logic_.reportLoginTracker(*session_);
    UserDefaulManager::saveLastLoginUser(credentials_.name, credentials_.password, pin,
                                         credentials_.isSavePwd, credentials_.presence);
    if (fromVC_) {
        UserDefaulManager::UpdateLastLoginGes(QString());
    }
    // What follows a sign-in works in the agent's store: it waits for the store as the store's own
    // preparation does, and is dropped with the session or its sign-in (the server signed the agent in
    // elsewhere meanwhile), where it would switch automatic login back on. A link dropped meanwhile leaves it
    // to the sign-in that brings the link back. The banner goes with it.
    Session& session = *session_;
    LogicManager& logic = logic_;
    logic_.initUserDBWithPin(pin, [&logic, &session] {
        if (session.isLogined()) {
            logic.actionAfterLogined(session);
        }
    });
    holdsBanner_ = false;
    finish(std::nullopt);
}

void SignInAttempt::refused(const LogicError& error) {
    session_->setLogined(false);
    if (!fromVC_ && error.code == 100) {
        // The remembered account no longer signs in: back to the sign-in screen, for good, and nobody is
        // told.
        logic_.reOnlineNeedLogin_ = false;
        endBanner();
        emit session_->toastRequested(QStringLiteral("验证信息错误,需要重新登录"));
        state_ = State::ShowingSignIn;
        showSignIn_.start(kShowLoginDelayMs, false, [this] {
            const std::shared_ptr<SignInAttempt> self = shared_from_this();
            end();
            emit session_->signInRequested();
        });
        return;
    }
    if (!automatic_) {
        finish(error);
        return;
    }
    if (error.code >= 101 && error.code <= 107) {
        // Refused for good: nothing syncs while the agent is asked.
        endBanner();
        end();
        LogicManager& logic = logic_;
        emit session_->dialogRequested({error.localizedDescription, QStringLiteral("重新登录"),
                                        [&logic] { logic.signOutForGood(); }, QString(), nullptr});
        return;
    }
    // Refused for now: it waits for the network to try again, and holds the banner meanwhile.
    state_ = State::Waiting;
    logic_.checkNetWork5S();
}

void SignInAttempt::join(Banner banner) {
    if (banner == Banner::Syncing) {
        banner_ = Banner::Syncing;
    }
    if (state_ == State::Waiting) {
        signIn();
        return;
    }
    showBanner();
}

void SignInAttempt::giveWay(bool bannerHandedOver) {
    const std::shared_ptr<SignInAttempt> self = shared_from_this();
    if (bannerHandedOver) {
        holdsBanner_ = false;
    }
    endBanner();
    told_ = nullptr;
    end();
}

void SignInAttempt::timeOut() {
    const std::shared_ptr<SignInAttempt> self = shared_from_this();
    if (state_ != State::Signing) {
        return;
    }
    // The answer is not waited for any more: a late one is dropped, and the agent signs in anew.
    Log::info(QStringLiteral("sign-in timed out: signed out"));
    Told told = std::exchange(told_, nullptr);
    session_->setLoginning(false);
    end();
    logic_.logout();
    if (told) {
        told(LogicManager::createErrWithCode(LogicManager::kErrorLoginTimedOut, QString()));
    }
}

void SignInAttempt::stop() {
    if (state_ == State::Ended) {
        return;
    }
    const std::shared_ptr<SignInAttempt> self = shared_from_this();
    if (state_ == State::Signing) {
        session_->setLoginning(false);
    }
    told_ = nullptr;
    // Whoever ended the session or its sign-in tells that nothing syncs.
    holdsBanner_ = false;
    end();
}

void SignInAttempt::showBanner() {
    if (holdsBanner_ && banner_ == Banner::Syncing && !bannerShown_ && !session_->isLogined()) {
        bannerShown_ = true;
        logic_.announceSyncing();
    }
}

void SignInAttempt::endBanner() {
    if (std::exchange(holdsBanner_, false)) {
        logic_.announceSyncEnded();
    }
}

void SignInAttempt::finish(const std::optional<LogicError>& error) {
    Told told = std::exchange(told_, nullptr);
    end();
    if (told) {
        told(error);
    }
}

void SignInAttempt::end() {
    state_ = State::Ended;
    timeOut_.stop();
    showSignIn_.stop();
    (void)tie_.release();
    logic_.attemptEnded(*this);
}
