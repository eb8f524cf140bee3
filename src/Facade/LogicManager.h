#pragma once

#include "DBModel/AgentView.h"
#include "DBModel/ShopDB.h"
#include "DBModel/UserDB.h"
#include "Facade/CurrentSession.h"
#include "Facade/SignInAttempt.h"
#include "LogicManager/Session.h"
#include "LogicManager/SessionHelpers.h"
#include "LogicManager/SessionHost.h"
#include "LogicManager/UserDefaulManager.h"
#include "protocol/ContactBodies.h"
#include "protocol/MessageModelDispatcher.h"
#include "protocol/SessionFacts.h"

#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ConnectionManager;
class ProtocalAdaptor;
class QwShopProtocol;
class Reachability;
class Session;
class SystemSetting;
namespace store {
class Context;
class WriteContext;
} // namespace store

// The application facade: one object for the whole process, the front door of the app shell and of the
// screens made by name. It signs the agent in and out, keeps the sign-in alive across network losses
// and server disconnects, opens the agent's store, and answers the identifiers, addresses and user
// records they ask for. It is the sessions' host: what a session asks upwards (its link ended, its
// agent signs out, the server wants it signed in again) comes to it through SessionHost.
//
// What it holds belongs to the process, not to a sign-in: the device's facts (its identifiers, its
// network and the service addresses, which each new session begins with), the address providers, the
// watch on the network and the idle link that answers between sessions. Each session holds its own
// facts, which its requests and its sign-in carry.
//
// Threads: the store work belongs to the main thread. The facts are read as
// snapshots from any thread. What belongs to one sign-in (whether it is signed
// in, the store, the agent's row, the filter words, the downloads and
// subscriptions, the chat on screen) is the current Session's: the members
// below that answer them forward to it, and answer nothing between sessions.
class LogicManager : public SessionHost, private CrashLogUploader {
public:
    using LoginCallback = ::LoginCallback;
    using Block = MessageModelDispatcher::ReplyBlock;

    static constexpr const char* kErrorDomain = sessionhelpers::kErrorDomain;
    static constexpr const char* kMateAppId = sessionhelpers::kMateAppId;
    // The code a sign-in requested while another runs is refused with.
    static constexpr int kErrorLoginRunning = -20;
    // The code a sign-in with a time-out is told when its answer did not come in time (no text).
    static constexpr int kErrorLoginTimedOut = -21;

    static LogicManager& sharedLogicManager();

    LogicManager(const LogicManager&) = delete;
    LogicManager& operator=(const LogicManager&) = delete;

    // ---- Session: sign-in, automatic login, logout, reconnection ----

    // 1 production, 2 test.
    void setConnection(qint64 kind);
    // Whether the network counts as reachable now.
    bool canConnectNet() const;
    void handNetNoti();
    // Polls reachability every 5 s while not signed in.
    void checkNetWork5S();
    // The link is off: no sign-in of the current session runs and nobody is signed in. The session side
    // calls it; screens only follow the announcer.
    void offlineNoti(bool off);
    // Signs in: a sign-in attempt of the current session (SignInAttempt::byHand), whose outcome the callback
    // gets. While a sign-in runs it is refused with kErrorLoginRunning. Asked while the session is signed in,
    // it answers at once for the account and password signed in (whose store it opens again: a sign-in screen
    // that showed closed it); for any other the session is signed out first and the server judges it. With
    // timeoutMs above 0, no answer by then signs the agent out and tells kErrorLoginTimedOut. Main thread.
    void login(const QString& name, const QString& pwd, bool autoLogin, int isSavePwd, int presence,
               bool fromVC, const QString& svt, LoginCallback callback, qint64 timeoutMs = 0);
    // Sends the sign-in timing report of the session that signed in 5 s later, when still signed in then.
    void reportLoginTracker(Session& session);
    // What follows a sign-in of the session, once its store has opened.
    void actionAfterLogined(Session& session);
    // Signs in again with the remembered account that may sign in automatically (SignInAttempt::automatic);
    // the banner says "同步中..." meanwhile. Asked while a sign-in runs it joins it, and one that waits
    // for the network tries again now. Main thread.
    void autoLogin();
    // Announces that the link is being brought back (offline, syncing), as before an automatic sign-in.
    void announceSyncing();
    // Whether the sign-in screen must be shown at launch: no remembered account
    // may sign in automatically, or its saved password cannot be read. Answers
    // on the main thread, later (the password is read from the secret store).
    void needLogin(std::function<void(bool need)> done) const;
    // Ends the session and closes the store.
    void logout();
    // Closes the TCP session and keeps the store.
    void disconnect();
    // A session that the socket (code 0) or the server (any other code) ended.
    void dealServeError(int code, const std::optional<LogicError>& error, bool needLogin);

    // ---- Presence ----

    void sendWaiterStatusSwitch(int presence);
    int getWaiterStatus() const;
    void status_one(const UserDB& user);
    void status_subSomeBody(const QList<StatusSubItem>& items);
    void sendStatusSubForTransfer(const QList<StatusSubItem>& items, Block block);
    void clear_sub_status_array();
    using PresencePush = ::PresencePush;
    // The current session's (Session::broadcast); nothing between sessions.
    void broadcast(const QList<PresencePush>& pushes);
    // The bundled picture of a presence code; empty for "invisible" (7).
    static QString statusImageName(int presence);
    void upMeInfo();

    // ---- Users ----

    // The user key: the application id ("vu.ruvozi" when empty) followed by the lower-cased pin.
    static QString getAppPin(const QString& pin, const QString& app);
    // The row with that exact key in the main context; a new unsaved row when none
    // exists; nothing for an empty key. Main thread.
    std::optional<UserDB> getUserWithPin(const QString& key, bool isMate);
    std::optional<UserDB> getUserWithPin(const QString& key, bool isMate, const store::Context& context);
    // Finds or creates the user, saves it, then asks for its card and subscribes to
    // its presence. Without a context the save runs in a write of its own.
    UserDB createUserWithPin(const QString& pin, const QString& nick, qint64 gid, const QString& appid,
                             store::WriteContext* withManager);
    void getUserInfo(const QString& pin, const QString& appid);
    // The agent's own row. Main thread.
    std::optional<UserDB> getCurrentLoginUser();
    std::optional<UserDB> getCurrentLoginUserInContext(const store::Context& context);
    // The current session's agent and shown chat; empty between sessions. Any thread.
    AgentView agentView() const;
    void setCurrentPin(const QString& pin);
    // The first shop row, or a new unsaved one. Main thread.
    ShopDB getCurrentShop();

    // ---- Identifiers, addresses and helpers ----

    QString getAid() const;
    QString getUUID() const;
    QString getVersion() const;
    QString getBuilder() const;
    std::optional<QString> getTcpServerIp();
    std::optional<QString> getHttpServerIp(int kind) const;
    QString getLoginTokenSer() const;
    std::optional<QString> getPluginUrl(const QString& url) const;
    std::optional<QString> getRealNameIdentifyUrl() const;
    std::optional<QString> getTrackUrl(const QString& pin, const QString& clientV) const;
    QString getNetWorkType() const;
    void getSystemMessageType(const QString& version, Block block);
    void getLastMsgList();
    void sendSetApnsToken(const QString& token);
    void sendSetPushApns(bool on);
    static LogicError createErr(const QString& text);
    static LogicError createErrWithCode(qint64 code, const QString& text);
    static QString decodedHtmlString(const QString& text);
    static void copyToPaste(const QString& text);

    // ---- The agent's store ----

    // Opens the agent's store and prepares the session state that depends on it; afterOpen follows that
    // preparation, at once or, when the store opens only on its retry, then. Main thread.
    void initUserDBWithPin(const QString& pin, std::function<void()> afterOpen = {});
    bool dataBaseIsReady() const;
    // The current session's settings, for the screens made by name (which hold that session while they
    // use them); between sessions, defaults that no store keeps. Main thread.
    SystemSetting& settings();
    QString pinToDirName() const;
    void createPath() const;
    QString getPicDir() const;
    QString getVoiceDir() const;
    QString getGuidJpgFilePath() const;
    QString getGuidWavPath() const;

    // ---- Properties ----

    ConnectionManager* connManager() const;
    // The current session's link; between sessions an idle one that never connects, so that a send
    // then leaves no line (it has no session id) and a reply block gets its time-out, as on a link
    // that is down.
    ProtocalAdaptor& protocal() const;
    QwShopProtocol& qwProtocal() const;
    Reachability& qWreachbility() const;
    QString currentPin() const;
    QString currentAppPin() const;
    store::ObjectId managerObjId() const;
    void setManagerObjId(store::ObjectId id);
    // Whether the current session is signed in, or signing in; false between sessions.
    bool isLogined() const;
    bool isLoginning() const;
    bool reOnlineNeedLogin() const { return reOnlineNeedLogin_; }
    bool enterBackisLogined() const { return enterBackisLogined_; }
    void setEnterBackisLogined(bool value) { enterBackisLogined_ = value; }
    QStringList filterWords() const;
    void setFilterWords(const QStringList& words);
    // The chat on screen, as the current session knows it.
    QString currentChatPin() const;
    void setCurrentChatPin(const QString& pin);
    QSet<QString> downloadingUrl() const;
    // Adds the address; false when it is already being downloaded.
    bool addDownloadingUrl(const QString& url);
    void removeDownloadingUrl(const QString& url);
    QSet<QString> subStatusPins() const;

    // ---- Session facts ----

    // The current session's facts; between sessions, the device's and the addresses only. Any thread.
    std::shared_ptr<const SessionFacts> sessionFacts() const;
    // What a request made by a screen made by name carries: the current session's context; between
    // sessions (the sign-in forms) the device's facts and no scope. Any thread.
    RequestContext requestContext() const;
    // Replaces the current session's facts with a copy that f changed; nothing between sessions,
    // when there is no sign-in to learn about. Any thread.
    void updateSessionFacts(const std::function<void(SessionFacts&)>& f);
    // The device's identifiers, its network and the service addresses: what each session begins
    // with. Any thread.
    std::shared_ptr<const SessionFacts> deviceFacts() const;
    QString currentShopId() const;

private:
    LogicManager();
    ~LogicManager() override;

    // The stored crash report goes to the bug-log service as the session of the moment.
    void uploadCrashLog(const QString& text, std::function<void(bool ok)> done) override;

    // ---- What a session asks of the facade that made it ----
    // The current session's asks are the front doors' (sign in again, ask the agent, sign out); any other
    // session is over once its link ends or its agent signs out: its link closes and it ends.

    std::shared_ptr<const SessionFacts> deviceFacts(const Session& asking) const override;
    std::optional<QString> nextServer(Session& asking) override;
    bool isReachable(const Session& asking) const override;
    void linkEnded(Session& asking, int code, const std::optional<LogicError>& error,
                   bool needLogin) override;
    void signOut(Session& asking) override;
    void signInAgain(Session& asking) override;
    // Ends a session that is not the current one: its link closes and it ends.
    static void endAlone(Session& session);

    // Tells the screens the link is syncing (off) or back online.
    static void postOffline(bool off);

    friend class SignInAttempt;
    // An automatic sign-in with the banner given; it joins the one that runs or waits for the network.
    void autoLogin(SignInAttempt::Banner banner);
    // The attempt becomes the current session's; the one that waited for the network, or to show the sign-in
    // screen, gives way.
    void startAttempt(std::shared_ptr<SignInAttempt> attempt);
    // The attempt has ended: the facade holds it no more.
    void attemptEnded(const SignInAttempt& attempt);
    // Nothing syncs any more: the banner goes, unless the network is still gone, which it goes on telling.
    void announceSyncEnded();
    // What the facade shows when a session says so, and what ends with it: each session made current.
    static void followSession(Session& session);
    // The agent is told when the session's store stays closed, until a store opens.
    static void followStore(Session& session);
    // Signs out and keeps the agent from signing in automatically; the sign-in screen follows.
    void signOutForGood();
    // The device's identifiers and network into the facts.
    void refreshDeviceFacts();
    // Changes the device's facts, and the current session's with them. Main thread.
    void updateDeviceFacts(const std::function<void(SessionFacts&)>& f);

    // Providers hold no state; each kind is made once and kept, so that a
    // thread reading the active one never sees it destroyed.
    std::atomic<ConnectionManager*> connManager_ = nullptr;
    Reachability* reachability_ = nullptr;

    std::atomic<bool> reOnlineNeedLogin_ = false;
    std::atomic<bool> enterBackisLogined_ = false;
    bool isRuningCheckNet_ = false; // main thread
    // The current session's sign-in attempt while it runs, waits for the network to try again or waits to
    // show the sign-in screen. Main thread.
    std::shared_ptr<SignInAttempt> attempt_;

    // Only ever the device's and the addresses: the sign-in's own facts live in its session.
    const std::shared_ptr<SessionFactsHolder> deviceFacts_;

    // The link between sessions: never connected, lives for the process.
    const std::shared_ptr<MessageModelDispatcher> idleDispatcher_;
    const std::shared_ptr<QwShopProtocol> idleProtocol_;
    std::shared_ptr<ProtocalAdaptor> idleAdaptor_;
    // The settings between sessions.
    const std::unique_ptr<SystemSetting> idleSettings_;
};
