#include "Facade/LogicManager.h"

#include "DBModel/UserStore.h"
#include "Facade/CurrentSession.h"
#include "LogicManager/ChatRequests.h"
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
    // A sign-in ends with its session, and so does what its banner tells.
    QObject::connect(&session, &Session::signedOut, &session,
                     [] { sharedLogicManager().announceSyncEnded(); });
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
            dispatch::runOnMainAfter(kReconnectDelayMs,
                                     [this] { autoLogin(SignInAttempt::Banner::AsBefore); });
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
                         bool fromVC, const QString& svt, LoginCallback callback, qint64 timeoutMs) {
    const auto tell = [callback = std::move(callback)](const std::optional<LogicError>& error) {
        if (callback) {
            callback(QVariant(), error);
        }
    };
    std::shared_ptr<Session> session = CurrentSession::begin(*this)->shared_from_this();
    if (session->isLoginning() || (attempt_ && attempt_->running())) {
        tell(createErrWithCode(kErrorLoginRunning, QStringLiteral("正在登录")));
        return;
    }
    if (session->isLogined()) {
        if (name.compare(session->pin(), Qt::CaseInsensitive) == 0 &&
            pwd == session->facts().snapshot()->password) {
            // The sign-in asked for holds already. A sign-in screen that showed meanwhile closed the store.
            initUserDBWithPin(session->pin());
            tell(std::nullopt);
            return;
        }
        // Another sign-in than the one that holds: the server judges it, after the agent signed in signs out.
        logout();
        session = CurrentSession::begin(*this)->shared_from_this();
    }
    startAttempt(SignInAttempt::byHand(*this, std::move(session), {name, pwd, isSavePwd, presence, svt},
                                       fromVC, timeoutMs, tell));
}

void LogicManager::autoLogin() {
    autoLogin(SignInAttempt::Banner::Syncing);
}

void LogicManager::autoLogin(SignInAttempt::Banner banner) {
    const std::shared_ptr<Session> session = CurrentSession::begin(*this)->shared_from_this();
    if (attempt_ && (attempt_->running() || attempt_->waiting())) {
        attempt_->join(banner);
        return;
    }
    if (session->isLoginning()) {
        return; // a sign-in of the session runs: it is the one asked for
    }
    startAttempt(SignInAttempt::automatic(*this, session, banner));
}

void LogicManager::startAttempt(std::shared_ptr<SignInAttempt> attempt) {
    const std::shared_ptr<SignInAttempt> before = std::exchange(attempt_, attempt);
    if (before) {
        before->giveWay(attempt->holdsBanner());
    }
    attempt->start();
}

void LogicManager::attemptEnded(const SignInAttempt& attempt) {
    if (attempt_.get() == &attempt) {
        attempt_.reset();
    }
}

void LogicManager::reportLoginTracker(Session& session) {
    // Sent as the session that signed in, while it is still signed in then: the wait ends with its work.
    const std::shared_ptr<SessionScope> work = session.scope();
    if (!work) {
        return;
    }
    dispatch::runOnMainAfter(kLoginReportDelayMs, work->bind([&session] {
        if (session.isLogined()) {
            HttpLoginTrack::report(session.requestContext());
        }
    }));
}

void LogicManager::actionAfterLogined(Session& session) {
    postOffline(false);
    emit Session::announcer().loggedIn(SessionAnnouncer::tag());
    UserDefaulManager::setAutoLogin(true);
    upMeInfo();
    // The steps of the session that signed in, in its own parts.
    session.requests().getPlugin([weak = session.weak_from_this()] {
        if (const std::shared_ptr<Session> owner = weak.lock()) {
            owner->announcePluginsChanged();
        }
    });
    UserDefaulManager::UpdateLastLoginGesErrorCount(5);
    UserDefaulManager::reportCrashLog();
    session.requests().SendOrg();
    session.outgoing().updateSendingMsg();
    session.requests().getFilter();
    session.requests().receiveReplyMsg();
    const QString token = SystemSetting::getAPNSToken();
    if (!token.isEmpty()) {
        sendSetApnsToken(token);
    }
    getSystemMessageType(session.getCurrentShop().systemGroupVer.value_or(QString()),
                         [weak = session.weak_from_this()](const std::shared_ptr<MessageModel>& reply) {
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
    if (session.settings().getRemoteMsg()) {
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
        // The sign-in that brings the link back shows "同步中..." from the start.
        dispatch::runOnMain([this] { autoLogin(SignInAttempt::Banner::Syncing); });
        return;
    }
    reOnlineNeedLogin_ = false;
    UserDefaulManager::setAutoLogin(false);
    // The server ended the session's sign-in: no attempt begun before signs it in again, and the store's
    // retry opens nothing more. Nothing syncs for it, though a sign-in of it that waited for its store never
    // told that the link was back.
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        session->serverEndedSignIn();
    }
    announceSyncEnded();
    CurrentSession::showDialog({error ? error->localizedDescription : QString(), QStringLiteral("重新登录"),
                                [this] {
                                    UserDefaulManager::setAutoLogin(true);
                                    autoLogin(SignInAttempt::Banner::AsBefore);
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
