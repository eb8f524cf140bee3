#pragma once

#include "LogicManager/SessionHelpers.h"
#include "platform/dispatch/SessionTie.h"
#include "platform/dispatch/Timer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LogicManager;
class Session;

// One sign-in, from the ask to its outcome: by hand, with the account a screen was given, or automatic, with
// the remembered account whose password it reads from the secret store. It is made with its session and owns
// what it signs in with, its time-out (where its asker gives one), its wait for the network between tries and
// the "同步中..." banner (automatic), its outcome and whom it tells: its asker, or for an automatic one the
// facade's own rules (the sign-in screen after 100, the agent asked after 101 to 107, another try once the
// network is there after any other refusal).
//
// It is tied to its session's sign-in (Session::signInScope): once the session ends, or the server ends its
// sign-in (the agent signed in elsewhere), the attempt ends where it stands and tells nobody, so that one
// begun before can never sign the session in again; whoever ended the session tells what follows. The facade
// holds the attempt of the current session while it runs, waits for the network or waits to show the sign-in
// screen; what it waits on (the password, the server's answer, a timer) holds it weakly. A signed-in attempt
// hands what follows the sign-in to its session's store (Session::prepareStore), which drops it with the
// session or its sign-in. Main thread.
class SignInAttempt : public std::enable_shared_from_this<SignInAttempt> {
public:
    // What it signs in with.
    struct Credentials {
        QString name;
        QString password;
        // Whether the remembered account keeps its password for the sign-in screen (0 or 1).
        int isSavePwd = 0;
        int presence = 1;
        // The new-device verification's token; empty when none.
        QString svt;
    };
    // Whom a sign-in by hand tells: no error exactly when the session signed in. Main thread.
    using Told = std::function<void(const std::optional<LogicError>& error)>;
    // What the banner says while an automatic sign-in runs.
    enum class Banner {
        // "同步中...", while its session is not signed in.
        Syncing,
        // Whatever it said before: still that the network was lost once it is back, and nothing after the
        // agent asked to sign in again where the server had ended his session.
        AsBefore,
    };

    // A sign-in with the account given. From a sign-in screen (fromVC) the agent's gesture pattern is cleared
    // once signed in, and every refusal is told; otherwise a refusal with 100 leads back to the sign-in
    // screen untold. With timeoutMs above 0, an answer that has not come by then is not waited for: the
    // agent is signed out and told (LogicManager::kErrorLoginTimedOut).
    static std::shared_ptr<SignInAttempt> byHand(LogicManager& logic, std::shared_ptr<Session> session,
                                                 Credentials credentials, bool fromVC, qint64 timeoutMs,
                                                 Told told);
    // The remembered account that may sign in automatically, with its saved password.
    static std::shared_ptr<SignInAttempt> automatic(LogicManager& logic, std::shared_ptr<Session> session,
                                                    Banner banner);

    // Begins it, once the facade holds it.
    void start();
    // Whether it signs in now: its password is being read, or the server's answer is awaited.
    bool running() const { return state_ == State::Reading || state_ == State::Signing; }
    // Whether it waits for the network to try again.
    bool waiting() const { return state_ == State::Waiting; }
    bool holdsBanner() const { return holdsBanner_; }
    // An automatic sign-in asked for while this one runs or waits: it joins this one, which tries again now
    // when it waits, and says "同步中..." from now on when asked to.
    void join(Banner banner);
    // Another attempt takes the session's sign-in: this one ends untold, and what the banner tells ends with
    // it unless the other holds it now.
    void giveWay(bool bannerHandedOver);

private:
    enum class State { Made, Reading, Signing, Waiting, ShowingSignIn, Ended };

    SignInAttempt(LogicManager& logic, std::shared_ptr<Session> session, bool automatic);

    void passwordRead(const std::optional<QString>& password);
    void signIn();
    void answered(quint64 attempt, const std::optional<LogicError>& error);
    void signedIn();
    void refused(const LogicError& error);
    void timeOut();
    // Its session ended, or the server ended its sign-in.
    void stop();
    // "同步中..." from now on, when it says so and its session is not signed in.
    void showBanner();
    // What the banner tells ends: nothing syncs any more.
    void endBanner();
    // Ends it and tells its asker, once.
    void finish(const std::optional<LogicError>& error);
    void end();

    LogicManager& logic_;
    const std::shared_ptr<Session> session_;
    const bool automatic_;
    bool fromVC_ = false;
    Credentials credentials_;
    Told told_;
    qint64 timeoutMs_ = 0;
    Banner banner_ = Banner::AsBefore;
    bool holdsBanner_ = false;
    bool bannerShown_ = false;
    State state_ = State::Made;
    // Each try's number: an answer of an earlier try of this attempt is no answer to this one.
    quint64 tries_ = 0;
    SessionTie tie_;
    Timer timeOut_;
    Timer showSignIn_;
};
