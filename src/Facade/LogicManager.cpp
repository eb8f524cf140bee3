#include "Facade/LogicManager.h"

#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/LoginTrakerManager.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/UserDefaulManager.h"
#include "NetManager/ConnectionManager.h"
#include "NetManager/Endpoints.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/SessionScope.h"
#include "platform/log/Log.h"
#include "platform/net/Reachability.h"
#include "protocol/MessageModel.h"
#include "protocol/NoticeBodies.h"
#include "protocol/QwShopProtocol.h"
#include "request/HttpSessionRequests.h"

#include <QCoreApplication>
#include <QHash>

namespace {

constexpr qint64 kReconnectDelayMs = 3000;
constexpr qint64 kNetPollMs = 5000;
constexpr qint64 kLoginReportDelayMs = 5000;
constexpr qint64 kShowLoginDelayMs = 2000;
// The bug code a crash report is filed under.
constexpr int kCrashLogBugCode = 2;

} // namespace

void LogicManager::postOffline(bool off) {
    emit Session::announcer().offlineChanged(off, SessionAnnouncer::tag());
    emit Session::announcer().connectionStateChanged(
        off ? Session::Connection::Syncing : Session::Connection::Online, SessionAnnouncer::tag());
}

LogicManager& LogicManager::sharedLogicManager() {
    // Lives for the whole process.
    static auto* logic = new LogicManager();
    return *logic;
}

LogicManager::LogicManager()
    : reachability_(&Reachability::shared()), deviceFacts_(std::make_shared<SessionFactsHolder>()),
      idleDispatcher_(std::make_shared<MessageModelDispatcher>()),
      idleProtocol_(QwShopProtocol::create(*idleDispatcher_)),
      idleSettings_(std::make_unique<SystemSetting>(nullptr)) {
    idleAdaptor_ = std::make_shared<ProtocalAdaptor>(nullptr, std::make_shared<SessionFactsHolder>(), nullptr,
                                                     Clock::instance(), *idleProtocol_, *idleDispatcher_);
    reachability_->queryStatus([this](int) { dispatch::runOnMain([this] { handNetNoti(); }); });
    reachability_->startNotifier();
    UserDefaulManager::setCrashLogUploader(this);
    SessionAnnouncer& announcer = Session::announcer();
    QObject::connect(&announcer, &SessionAnnouncer::started, &announcer,
                     [](Session* session) { followSession(*session); });
}

void LogicManager::followSession(Session& session) {
    followStore(session);
    // An automatic sign-in ends with its session, and so does what its banner tells.
    QObject::connect(&session, &Session::signedOut, &session, [] { SyncBannerHold::sessionEnded(); });
}

LogicManager::~LogicManager() = default;

void LogicManager::setConnection(qint64 kind) {
    // One provider of each kind for the whole process, never destroyed: a session may still ask it while
    // the process exits. Main thread.
    static auto* const providers = new QHash<qint64, ConnectionManager*>;
    ConnectionManager*& provider = (*providers)[kind];
    if (!provider) {
        provider = ConnectionManager::createConnManager(kind).release();
    }
    connManager_ = provider;
    updateDeviceFacts([provider](SessionFacts& facts) { provider->fillEndpoints(facts); });
    refreshDeviceFacts();
    const Endpoints endpoints = Endpoints::current();
    const QStringList hosts =
        kind == 2 ? QStringList{endpoints.test.loginToken, endpoints.test.locate,
                                endpoints.test.messageServer, endpoints.test.account, endpoints.test.app}
                  : QStringList{endpoints.online.locate, endpoints.online.account, endpoints.online.app};
    reachability_->setEndpointHosts(hosts);
}

bool LogicManager::canConnectNet() const {
    const int status = reachability_->currentReachabilityStatus();
    return status != Reachability::kNotReachable && status != Reachability::kUnknown;
}

void LogicManager::handNetNoti() {
    updateDeviceFacts([network = getNetWorkType()](SessionFacts& facts) { facts.netWorkType = network; });
    if (canConnectNet()) {
        Log::info(QStringLiteral("网络可达测试:可联通"));
        if (reOnlineNeedLogin_) {
            Log::info(QStringLiteral("正在重连"));
            dispatch::runOnMainAfter(kReconnectDelayMs, [this] { autoLogin(SyncBanner::AsBefore); });
        } else {
            Log::info(QStringLiteral("不重连"));
            // No sign-in follows: a banner that said the network is gone has nothing more to say.
            if (Session::announcer().isOffline()) {
                postOffline(false);
            }
        }
        return;
    }
    Log::info(QStringLiteral("网络可达测试:未联通"));
    // The link is lost with the network: no sign-in runs and nobody is signed in.
    offlineNoti(true);
    postOffline(true);
    // Told whether or not anyone has signed in yet.
    emit Session::announcer().connectionStateChanged(Session::Connection::NetworkLost,
                                                     SessionAnnouncer::tag());
    if (!isRuningCheckNet_) {
        checkNetWork5S();
    }
}

void LogicManager::checkNetWork5S() {
    if (isLogined()) {
        isRuningCheckNet_ = false;
        return;
    }
    isRuningCheckNet_ = true;
    if (canConnectNet()) {
        isRuningCheckNet_ = false;
        handNetNoti();
        return;
    }
    dispatch::runOnMainAfter(kNetPollMs, [this] {
        // A logout in the meantime stops the poll.
        if (isRuningCheckNet_) {
            checkNetWork5S();
        }
    });
}

void LogicManager::offlineNoti(bool off) {
    const std::shared_ptr<Session> session = CurrentSession::current();
    if (off && session) {
        session->setLoginning(false);
        session->setLogined(false);
    }
}

void LogicManager::login(const QString& name, const QString& pwd, bool, int isSavePwd, int presence,
                         bool fromVC, const QString& svt, LoginCallback callback) {
    signIn(name, pwd, isSavePwd, presence, fromVC, svt, std::move(callback), nullptr);
}

void LogicManager::signIn(const QString& name, const QString& pwd, int isSavePwd, int presence, bool fromVC,
                          const QString& svt, LoginCallback callback,
                          std::shared_ptr<SyncBannerHold> banner) {
    // The attempt belongs to the session of this sign-in: the one that runs, else a new one.
    Session* session = CurrentSession::begin(*this);
    if (session->isLogined()) {
        return;
    }
    if (session->isLoginning()) {
        if (callback) {
            callback(QVariant(), createErrWithCode(kErrorLoginRunning, QStringLiteral("正在登录")));
        }
        return;
    }
    session->setLoginning(true);
    refreshDeviceFacts();
    Log::info(QStringLiteral("用户登录:%1").arg(name));
    // The outcome is the session's that signed in: once it ended there is nothing to finish, and the
    // next session's sign-in is none of its business.
    session->adaptor().login(
        name, pwd, QString::number(presence), getUUID(), svt,
        [=, this, weak = session->weak_from_this()](const QVariant&, const std::optional<LogicError>& error) {
            const std::shared_ptr<Session> owner = weak.lock();
            if (!owner || owner->ended()) {
                Log::info(QStringLiteral("a sign-in of an ended session finished: nothing follows"));
                return;
            }
            loginFinished(owner, error, name, pwd, isSavePwd, presence, fromVC, callback, banner);
        });
}

// Runs on the main thread: the adaptor delivers every outcome there.
void LogicManager::loginFinished(const std::shared_ptr<Session>& session,
                                 const std::optional<LogicError>& error, const QString& name,
                                 const QString& pwd, int isSavePwd, int presence, bool fromVC,
                                 const LoginCallback& callback,
                                 const std::shared_ptr<SyncBannerHold>& banner) {
    session->setLoginning(false);
    LoginTrakerManager& tracker = LoginTrakerManager::sharedLoginTrakerManager();
    tracker.setAuthCode(error ? error->code : 1);
    tracker.setAuthMsg(error ? error->localizedDescription : QString());
    session->facts().update([record = tracker.facts()](SessionFacts& facts) { facts.loginTracker = record; });
    reportLoginTracker();
    emit session->signInFinished(!error, error ? error->code : 0,
                                 error ? error->localizedDescription : QString());
    if (!error) {
        session->adaptor().clearLoginBlock();
        reOnlineNeedLogin_ = true;
        const QString pin = session->adaptor().getPin();
        // What this agent starts from here on ends with his session; signing in again after a
        // dropped link keeps the session's work going.
        session->setLogined(true);
        session->beginWork(pin);
        UserDefaulManager::saveLastLoginUser(name, pwd, pin, isSavePwd, presence);
        if (fromVC) {
            UserDefaulManager::UpdateLastLoginGes(QString());
        }
        // What follows a sign-in works in the agent's store: it waits for the store as the store's own
        // preparation does. A sign-in that ended meanwhile (the server signed the agent in elsewhere) has
        // nothing to follow it: it would switch automatic login back on.
        initUserDBWithPin(pin, [this, weak = std::weak_ptr<Session>(session)] {
            const std::shared_ptr<Session> signedIn = weak.lock();
            if (signedIn && !signedIn->ended() && signedIn->isLogined()) {
                actionAfterLogined();
            }
        });
        if (callback) {
            callback(QVariant(), std::nullopt);
        }
        return;
    }
    session->setLogined(false);
    if (!fromVC && error->code == 100) {
        // The remembered account no longer signs in: back to the sign-in screen, for good. The completion is
        // not called: the automatic sign-in ends here, and its banner with it.
        reOnlineNeedLogin_ = false;
        const SyncBannerHold ended = banner ? std::move(*banner) : SyncBannerHold();
        CurrentSession::showToast(QStringLiteral("验证信息错误,需要重新登录"));
        dispatch::runOnMainAfter(kShowLoginDelayMs, [weak = std::weak_ptr<Session>(session)] {
            if (const std::shared_ptr<Session> still = weak.lock(); still && !still->ended()) {
                emit still->signInRequested();
            }
        });
        return;
    }
    if (callback) {
        callback(QVariant(), error);
    }
}

void LogicManager::reportLoginTracker() {
    // The report is the signed-in session's, sent as that session while it is still signed in.
    const std::weak_ptr<Session> reporting = CurrentSession::current();
    dispatch::runOnMainAfter(kLoginReportDelayMs, [reporting] {
        const std::shared_ptr<Session> session = reporting.lock();
        if (session && !session->ended() && session->isLogined()) {
            HttpLoginTrack::report(session->requestContext());
        }
    });
}

void LogicManager::actionAfterLogined() {
    postOffline(false);
    emit Session::announcer().loggedIn(SessionAnnouncer::tag());
    UserDefaulManager::setAutoLogin(true);
    upMeInfo();
    // The steps of the session that signed in, in its own parts.
    const std::shared_ptr<Session> session = CurrentSession::current();
    if (session) {
        session->requests().getPlugin([weak = session->weak_from_this()] {
            if (const std::shared_ptr<Session> owner = weak.lock()) {
                owner->announcePluginsChanged();
            }
        });
    }
    UserDefaulManager::UpdateLastLoginGesErrorCount(5);
    UserDefaulManager::reportCrashLog();
    if (session) {
        session->requests().SendOrg();
        session->outgoing().updateSendingMsg();
        session->requests().getFilter();
        session->requests().receiveReplyMsg();
    }
    const QString token = SystemSetting::getAPNSToken();
    if (!token.isEmpty()) {
        sendSetApnsToken(token);
    }
    getSystemMessageType(
        getCurrentShop().systemGroupVer.value_or(QString()),
        [weak = std::weak_ptr<Session>(session)](const std::shared_ptr<MessageModel>& reply) {
            const auto body = reply ? reply->body<GetSysMsgType_Down>() : nullptr;
            if (!body) {
                Log::info(QStringLiteral("Get systemMessageType error"));
                return;
            }
            // A reply after the session ended is not the next agent's.
            const std::shared_ptr<Session> owner = weak.lock();
            if (owner && !owner->ended() && body->isLastVersion.toInteger() == 0) {
                owner->requests().dealNewVersonSysMsgType(body->data, body->dataVersion);
            }
        });
    if (settings().getRemoteMsg()) {
        getLastMsgList();
    }
}

void LogicManager::uploadCrashLog(const QString& text, std::function<void(bool ok)> done) {
    HttpBugLog::requestBugLogWith(
        requestContext(), kCrashLogBugCode, text, [done] { done(true); },
        [done](const std::optional<RequestError>&) { done(false); });
}

void LogicManager::announceSyncing() {
    postOffline(true);
}

void LogicManager::announceSyncEnded() {
    if (canConnectNet()) {
        postOffline(false);
    }
}

LogicManager::SyncBannerHold LogicManager::SyncBannerHold::hold() {
    SyncBannerHold made;
    made.held_ = true;
    made.era_ = eraNow_;
    ++holds_;
    return made;
}

LogicManager::SyncBannerHold::SyncBannerHold(SyncBannerHold&& other) noexcept
    : held_(std::exchange(other.held_, false)), shown_(std::exchange(other.shown_, false)), era_(other.era_) {
}

LogicManager::SyncBannerHold& LogicManager::SyncBannerHold::operator=(SyncBannerHold&& other) noexcept {
    if (this != &other) {
        release(true);
        held_ = std::exchange(other.held_, false);
        shown_ = std::exchange(other.shown_, false);
        era_ = other.era_;
    }
    return *this;
}

LogicManager::SyncBannerHold::operator bool() const {
    return held_ && era_ == eraNow_;
}

void LogicManager::SyncBannerHold::show() {
    if (*this && !std::exchange(shown_, true)) {
        sharedLogicManager().announceSyncing();
    }
}

void LogicManager::SyncBannerHold::release(bool tell) {
    if (!std::exchange(held_, false) || era_ != eraNow_) {
        return;
    }
    if (--holds_ == 0 && tell) {
        sharedLogicManager().announceSyncEnded();
    }
}

void LogicManager::SyncBannerHold::sessionEnded() {
    ++eraNow_;
    holds_ = 0;
    sharedLogicManager().announceSyncEnded();
}

void LogicManager::autoLogin() {
    autoLogin(SyncBanner::Syncing);
}

void LogicManager::autoLogin(SyncBanner banner) {
    autoLogin(banner, SyncBannerHold());
}

void LogicManager::autoLogin(SyncBanner banner, SyncBannerHold hold) {
    // This attempt holds the banner from here on (the one a try refused for now left waiting, when it has
    // none of its own): whichever way it ends, so does what the banner tells.
    SyncBannerHold waited = std::move(waiting_);
    if (!hold) {
        hold = waited ? std::move(waited) : SyncBannerHold::hold();
    }
    const QVariantMap account = UserDefaulManager::getAutoLoginUser();
    const QString name = account.value(QStringLiteral("KUserName")).toString();
    if (name.isEmpty()) {
        // Nothing to sign in with.
        reOnlineNeedLogin_ = false;
        return;
    }
    reOnlineNeedLogin_ = true;
    const std::weak_ptr<Session> asking = CurrentSession::begin(*this)->weak_from_this();
    const int presence = account.value(QStringLiteral("KUserPresence"), 1).toInt();
    const int isSavePwd = account.value(QStringLiteral("kIsSavePwd")).toInt();
    UserDefaulManager::readPassword(
        name, [this, name, presence, isSavePwd, asking, banner,
               held = std::make_shared<SyncBannerHold>(std::move(hold))](std::optional<QString> password) {
            SyncBannerHold attempt = std::move(*held);
            if (!password || password->isEmpty()) {
                // Without a password no sign-in can follow: the agent signs in by hand, on the sign-in
                // screen that shows the account. The session that asked may still be signed in (after the
                // lock, or told by the server to sign in again): it ends first, or it would go on storing
                // and answering while the sign-in screen's own sign-in finds it signed in and does nothing.
                Log::info(QStringLiteral("automatic login failed: no readable saved password"));
                reOnlineNeedLogin_ = false;
                const std::shared_ptr<Session> session = asking.lock();
                if (!session || session->ended()) {
                    return; // signed out meanwhile: what follows that is the sign-out's
                }
                if (CurrentSession::current() == session) {
                    logout();
                }
                emit session->signInRequested();
                return;
            }
            // Every screen makes room for "同步中..." until the sign-in's end is announced. A session signed
            // in already (the gesture lock declined right after a sign-in by hand) has nothing to sync: its
            // end would never be announced and the banner would stay.
            if (banner == SyncBanner::Syncing && !isLogined()) {
                attempt.show();
            }
            signInWithPassword(name, *password, isSavePwd, presence, std::move(attempt));
        });
}

void LogicManager::signInWithPassword(const QString& name, const QString& pwd, int isSavePwd, int presence,
                                      SyncBannerHold hold) {
    // The outcome takes the banner: the completion, or the sign-in's own end where it calls none.
    const auto held = std::make_shared<SyncBannerHold>(std::move(hold));
    signIn(
        name, pwd, isSavePwd, presence, false, QString(),
        [this, held](const QVariant&, const std::optional<LogicError>& error) {
            SyncBannerHold attempt = std::move(*held);
            if (!error) {
                attempt.signedIn();
                return;
            }
            if (error->code == kErrorLoginRunning) {
                return;
            }
            if (error->code >= 101 && error->code <= 107) {
                // Refused for good: nothing syncs while the agent is asked.
                attempt = SyncBannerHold();
                CurrentSession::showDialog({error->localizedDescription, QStringLiteral("重新登录"),
                                            [this] { signOutForGood(); }, QString(), nullptr});
                return;
            }
            // Refused for now: the attempt waits for the network to try again, and holds the banner
            // meanwhile.
            waiting_ = std::move(attempt);
            checkNetWork5S();
        },
        held);
}

void LogicManager::needLogin(std::function<void(bool need)> done) const {
    const QString name = UserDefaulManager::getAutoLoginUser().value(QStringLiteral("KUserName")).toString();
    if (name.isEmpty()) {
        dispatch::runOnMain([done = std::move(done)] { done(true); });
        return;
    }
    UserDefaulManager::readPassword(name, [done = std::move(done)](std::optional<QString> password) {
        const bool need = !password || password->isEmpty();
        if (need) {
            Log::info(QStringLiteral("no readable saved password: the sign-in screen shows"));
        }
        done(need);
    });
}

void LogicManager::logout() {
    Log::info(QStringLiteral("发送登出协议"));
    dispatch::runOnMainSync([this] {
        // The session's end stops its work and closes its store; it is signed in no more. Its link
        // says "out" and closes.
        const std::shared_ptr<Session> ending = CurrentSession::current();
        CurrentSession::end();
        if (ending) {
            ending->adaptor().sendOut();
        }
        reOnlineNeedLogin_ = false;
        // While the network is gone the poll goes on: its finding the network back is what takes the
        // banner's "检测到网络断开..." away from the sign-in screen. No sign-in follows it any more.
        if (canConnectNet()) {
            isRuningCheckNet_ = false;
        }
        // The sign-in's facts went with its session: only the device's and the addresses are left.
        disconnect();
    });
}

void LogicManager::disconnect() {
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->setLogined(false);
        session->setLoginning(false);
    }
    updateSessionFacts([](SessionFacts& facts) { facts.aid = QString(); });
    clear_sub_status_array();
    protocal().DisConnect();
}

void LogicManager::dealServeError(int code, const std::optional<LogicError>& error, bool needLogin) {
    disconnect();
    if (code == 0) {
        dispatch::runOnMain([this] {
            // The sign-in that brings the link back shows "同步中..." from the start.
            SyncBannerHold hold = SyncBannerHold::hold();
            hold.show();
            autoLogin(SyncBanner::Syncing, std::move(hold));
        });
        return;
    }
    reOnlineNeedLogin_ = false;
    UserDefaulManager::setAutoLogin(false);
    // Nothing syncs for a session the server ended, though a sign-in of it that waited for its store never
    // told that the link was back.
    SyncBannerHold::sessionEnded();
    CurrentSession::showDialog({error ? error->localizedDescription : QString(), QStringLiteral("重新登录"),
                                [this] {
                                    UserDefaulManager::setAutoLogin(true);
                                    autoLogin(SyncBanner::AsBefore);
                                },
                                QStringLiteral("退出程序"), [this] { signOutForGood(); }});
}

std::shared_ptr<const SessionFacts> LogicManager::deviceFacts(const Session&) const {
    return deviceFacts();
}

std::optional<QString> LogicManager::nextServer(Session&) {
    return getTcpServerIp();
}

bool LogicManager::isReachable(const Session&) const {
    return canConnectNet();
}

void LogicManager::linkEnded(Session& asking, int code, const std::optional<LogicError>& error,
                             bool needLogin) {
    if (CurrentSession::current().get() == &asking) {
        dealServeError(code, error, needLogin);
        return;
    }
    // Not the session of this moment: there is nothing to sign in again to.
    Log::info(QStringLiteral("a session that is not the current one lost its link (%1): it ends").arg(code));
    endAlone(asking);
}

void LogicManager::signOut(Session& asking) {
    if (CurrentSession::current().get() == &asking) {
        logout();
        return;
    }
    endAlone(asking);
}

void LogicManager::signInAgain(Session& asking) {
    if (CurrentSession::current().get() == &asking) {
        autoLogin();
    }
}

void LogicManager::endAlone(Session& session) {
    session.adaptor().DisConnect();
    session.end();
}

void LogicManager::signOutForGood() {
    // The sign-in screen is asked for by the session that ends here.
    const std::shared_ptr<Session> session = CurrentSession::current();
    UserDefaulManager::setFoceOffLine(true);
    logout();
    if (session) {
        emit session->signInRequested();
    }
}
