#pragma once

// The session of one sign-in (Session), the values it hands to the application above (SessionDialog,
// PresencePush), and the announcer that screens listen to whichever session is running (SessionAnnouncer).

#include "DBModel/AgentView.h"
#include "DBModel/ShopDB.h"
#include "DBModel/UserDB.h"
#include "LogicManager/SessionHelpers.h"
#include "platform/store/Store.h"
#include "protocol/MessageModelDispatcher.h"
#include "request/RequestContext.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ChatMedia;
class MessageDB;
class ChatRequests;
class IncomingChat;
class MessageModelDispatcher;
class ObxManager;
class OutgoingChat;
class ProtocalAdaptor;
class QwShopProtocol;
class SessionAnnouncer;
class SessionDropCount;
struct SessionFacts;
class SessionFactsHolder;
class SessionHost;
class SessionScope;
class SessionStoreOpener;
class SystemSetting;

// What a dialog that may be withdrawn is known by: one object for each kind, its asker's own, so that what
// withdraws it names that dialog and no other, whatever their words (a server's message may say anything).
struct DialogKind {
    const char* name; // for the log
};

// A question the session puts to the agent: the text, the button that goes on
// and, where there is one, the button that turns the other way.
struct SessionDialog {
    QString text;
    QString confirmTitle;
    std::function<void()> confirm;
    // Empty when the dialog has the one button.
    QString cancelTitle;
    std::function<void()> cancel;
    // What withdraws it (dialogWithdrawn); none: only its buttons close it.
    const DialogKind* kind = nullptr;
};

// One presence change pushed by the server: only event code 1 changes anything.
struct PresencePush {
    QString pin;
    QString app;
    qint64 ec = 0;  // event code
    qint64 ct = 0;  // client type
    qint64 inf = 0; // presence code
};

// One agent's sign-in, from the first attempt until the agent signs out. It
// holds what belongs to that sign-in: the scope of its work (requests,
// transfers, timers and reply blocks bound to it stop when it ends), the
// agent's store once opened, and the chat the agent has on screen. Signing out
// is its end: nothing else has to be remembered to stop.
//
// It tells the application what the session wants shown: the state of the
// link, the outcome of a sign-in, a user's presence, toasts, the busy
// indicator, dialogs and chats to open. The application above reacts to these
// signals; this layer shows nothing itself. Lives on the main thread; emitting
// from another thread reaches the main thread's receivers queued. Its holders
// keep it alive (shared), so work on another thread may finish with it after
// it ended; it is deleted on the main thread.
class Session : public QObject, public std::enable_shared_from_this<Session> {
    Q_OBJECT
public:
    // What the link to the server is doing, as the offline banner tells it.
    enum class Connection { Online, Syncing, NetworkLost };
    Q_ENUM(Connection)

    // A new session. Which one is current is known only above this layer: the application makes and
    // ends the current one there; tests hold several side by side. The host is what the session asks
    // upwards (the facade, or a test's own); it outlives the session. Main thread.
    static std::shared_ptr<Session> create(SessionHost& host);
    ~Session() override;

    // Ends the session: its work stops, its store closes, and its end is told (signedOut), once; its
    // link stays for its holder to close. Main thread.
    void end();

    // Where new sessions and the state of the link are announced. Main thread.
    static SessionAnnouncer& announcer();

    // ---- What the session holds ----

    // The scope of the signed-in agent's work; null until the first sign-in succeeded. Any thread.
    std::shared_ptr<SessionScope> scope() const;
    // The agent signed in: his work begins, unless it already runs for him
    // (signing in again after a dropped link keeps it going). Main thread.
    void beginWork(const QString& pin);
    // The agent's store; null until opened and after the end. Any thread.
    std::shared_ptr<store::Store> store() const;
    // Opens the pin's store under the store folder now, with no retry. The store already open for
    // this pin stays in use; another pin's store is closed first, so no agent's
    // rows reach another's file. Main thread.
    store::Store::OpenResult openStore(const QString& pin);
    // Opens the pin's store as its sign-in and its start ask for it: tried again a moment later when it
    // does not open at once, and prepared (the agent's row, his settings) once open; an ask while it is
    // being tried joins that opening (SessionStoreOpener). `then` follows once the opening has ended, with
    // the store or without it. Main thread.
    void prepareStore(const QString& pin, std::function<void()> then);
    // Lets go of the store; the next sign-in opens it again. Any thread.
    void closeStore();
    // Counts what was dropped for want of a store, a log line a second at most: "messages", "notices".
    // Any thread.
    void droppedWithoutStore(const QString& kinds);
    // The partner whose chat the agent sees now, told by the open conversation
    // as it shows and hides; empty when none shows. Any thread.
    QString shownChat() const;
    void setShownChat(const QString& pin);
    // Ended: its work stopped and its store closed. Any thread.
    bool ended() const;
    // Its agent's notification and do-not-disturb settings: loaded from its store at its sign-in, saved
    // into it. Any thread.
    SystemSetting& settings() { return *settings_; }
    const SystemSetting& settings() const { return *settings_; }

    // What a sign-in attempt of this session is tied to (SessionTie): it ends with the session, and when the
    // server ends the session's sign-in (serverEndedSignIn), so that an attempt begun before can never sign
    // the session in again; the next attempt is tied to a new one. Any thread.
    std::shared_ptr<SessionScope> signInScope();
    // The server ended this session's sign-in (its agent signed in elsewhere): the attempts begun before end,
    // and the store's opening under way stops, its retry included, and opens nothing more. The session goes
    // on, for its agent to sign in again. Main thread.
    void serverEndedSignIn();

    // Whether its agent is signed in on the link now, and whether a sign-in runs. The facade sets
    // them as the sign-in, the link and sign-out go; an ended session is neither. Any thread.
    bool isLogined() const { return logined_; }
    // Signed in or not on its link: while its store is being tried, what the server sends a signed-in
    // agent waits for it, and what waited goes back to the server once the link is signed in no more.
    void setLogined(bool value);
    bool isLoginning() const { return loginning_; }
    void setLoginning(bool value) { loginning_ = value; }

    // What the session learnt of its agent, all of it gone with the session. Any thread.
    // The agent's own row in the store.
    store::ObjectId agentRow() const;
    void setAgentRow(store::ObjectId id);
    // The words starred out of what the agent sends.
    QStringList filterWords() const;
    void setFilterWords(const QStringList& words);
    // The media addresses being downloaded; adding answers false for one already being downloaded.
    QSet<QString> downloading() const;
    bool addDownloading(const QString& url);
    void removeDownloading(const QString& url);
    void clearDownloading();
    // The user keys whose presence the session subscribed to; adding answers false for one already there.
    QSet<QString> subscribed() const;
    bool addSubscribed(const QString& key);
    void clearSubscribed();
    // The remarks on customers that the service did not take, by customer key: offered again at that
    // customer's next edit, from whichever chat he is opened in, until saved or dropped.
    std::optional<QString> unsavedRemark(const QString& customerKey) const;
    void setUnsavedRemark(const QString& customerKey, const QString& text);
    void dropUnsavedRemark(const QString& customerKey);

    // ---- Who its agent is, and the people it follows: what its parts, handlers and presenters ask ----

    // The agent's pin as entered at sign-in, and his user key; empty before he signed in. Any thread.
    QString pin() const;
    QString appPin() const;
    // The agent and the chat on screen, as a message's bookkeeping needs them. Any thread.
    AgentView agentView() const;
    // The agent's own row, read through the context (of this session's store).
    std::optional<UserDB> me(const store::Context& context) const;
    // The same, read in this session's store's main context. Main thread.
    std::optional<UserDB> me() const;
    // The agent's folders for pictures and voice clips, made when missing, and a new picture file in them.
    void createPath() const;
    QString getPicDir() const;
    QString getVoiceDir() const;
    QString getGuidJpgFilePath() const;
    QString getGuidWavPath() const;
    // Finds or creates the user in this session's store, saves it, then asks for its card and
    // subscribes to its presence on this session's link. Without a context the save runs in a write of
    // its own; with one, the requests go once it committed.
    UserDB createUserWithPin(const QString& pin, const QString& nick, qint64 gid, const QString& appid,
                             store::WriteContext* withManager);
    // Asks the server for the user's card.
    void getUserInfo(const QString& pin, const QString& appid);
    // Subscribes to the presence of those not subscribed yet, in batches; nothing unless signed in.
    void status_one(const UserDB& user);
    void status_subSomeBody(const QList<StatusSubItem>& items);
    // Asks for the presence of colleagues a customer may be handed to, stores what comes in this
    // session's store, then calls the block with the reply (null when none came).
    void sendStatusSubForTransfer(const QList<StatusSubItem>& items,
                                  MessageModelDispatcher::ReplyBlock block);
    // Saves presence pushes in one write of this session's store and tells who changed; users not stored
    // are skipped. On the calling thread.
    void broadcast(const QList<PresencePush>& pushes);
    // Attaches the row to the partner's conversation (UserDB::addLastMessage) in this session's store,
    // with the chat it has on screen, and once the save has committed sends the read receipt (on this
    // session's link), rings, subscribes and answers automatically as that asks; none of it when the
    // save rolls back, and no ring or answer once the session ended. False for a row the store holds
    // already.
    bool attachMessage(store::WriteContext& w, UserDB& partner, MessageDB& row, bool isGetRemote,
                       bool isLeave);
    // Held while an incoming message is tested and created, so that two handlers never create the same
    // one; taken once per message, inside the save.
    QMutex& checkMsgObj() { return checkMsgObj_; }
    // The server or the socket ended this session's link (code 0: the socket): its host decides what
    // follows (signing in again, asking the agent, or ending the session). Main thread.
    void serverEnded(int code, const std::optional<LogicError>& error, bool needLogin);
    // The first shop row of this session's store, or a new one stored now (a new unsaved one when the
    // save fails); its id goes into this session's facts, which requests carry. Main thread.
    ShopDB getCurrentShop();
    // Tells the screens, through the announcer, what the session or one of its presenters stored. Any thread.
    void announceSelfStatusChanged();
    void announceRemoteSessionsStored();
    void announceOrgTreeStored();
    void announcePluginsChanged();
    // Whether the network counts as reachable now (the device's, not the session's). Any thread.
    bool canConnectNet() const;
    // The server wants this session signed in again; its host decides whether it does. Main thread.
    void signInAgain();
    // Its agent signs out, through its host. Main thread.
    void signOut();

    // An id for a wait of a session's own work that the agent sees (a download he asked for), unique in
    // the process: busyRequested shows its indicator, and busyEnded with the same id, which only that
    // work emits, ends it. Any thread.
    static quint64 newBusyId() { return ++lastBusyId_; }

    // The link of this sign-in to the message server: its dispatcher, its protocol session and the
    // adaptor that signs in and keeps the link alive over them. Made with the session and gone with
    // it: the socket closes, the pending replies are dropped, the heartbeat stops. Any thread.
    MessageModelDispatcher& dispatcher();
    QwShopProtocol& protocol();
    ProtocalAdaptor& adaptor();
    // What is known of this sign-in: the agent, the session the server opened, and the device and
    // addresses it began with (kept current while it is the current session). Gone with it. Any thread.
    SessionFactsHolder& facts() { return *facts_; }
    // The facts of the session; empty facts without one. Any thread.
    static std::shared_ptr<const SessionFacts> factsOf(const std::shared_ptr<Session>& session);
    // What a request or a storage transfer made for this session carries: its facts of this moment and
    // the scope of its work, which ends the request with the session. Any thread.
    RequestContext requestContext() const;
    // The same for a session that may be missing: empty facts and no scope without one (a request with
    // them has no address to go to and fails). Any thread.
    static RequestContext contextOf(const std::shared_ptr<Session>& session);
    // The object storage as this session's sign-in answered its credentials. Any thread.
    ObxManager& storage() { return *storage_; }

    // The chat parts of this sign-in; they live and die with it. Any thread.
    IncomingChat& incoming();
    OutgoingChat& outgoing();
    ChatMedia& media();
    ChatRequests& requests();

signals:
    // code 0 and an empty message on success.
    void signInFinished(bool succeeded, qint64 code, const QString& message);
    void presenceChanged(const QString& appPin, int presence);
    void toastRequested(const QString& text);
    void busyRequested(quint64 busyId, const QString& text);
    void busyEnded(quint64 busyId);
    void dialogRequested(const SessionDialog& dialog);
    // What a dialog of this kind says no longer holds: the dialog of that kind that still shows or waits to
    // show goes, its buttons unanswered; another dialog in the same words stays.
    void dialogWithdrawn(const DialogKind* kind);
    // The chat with this partner is to be opened for an outside request.
    void chatToOpen(const QString& pin, bool isMate);
    // The sign-in screen is to be shown.
    void signInRequested();
    // Its store has opened and is prepared: a screen made before that shows what it holds from now on.
    void storeOpened();
    // Its store stays closed after its last try: the agent is to be told, once for the session.
    void storeNotOpened();
    void signedOut();

private:
    explicit Session(SessionHost& host);
    // Stops the work and closes the store; once. Answers whether this call did it.
    bool finish();
    // What attaching a message asked for; after the commit.
    void runAttachEffects(const UserDB& partner, const AttachEffects& effects, const AgentView& agent);

    SessionHost& host_;
    // Shared with the link, which may outlive the session by the socket queue's last work.
    const std::shared_ptr<SessionFactsHolder> facts_;
    const std::unique_ptr<SystemSetting> settings_;
    // Before the parts, which hold it.
    // Shared with the transfers it runs, which may end after this session.
    const std::shared_ptr<ObxManager> storage_;
    std::atomic<bool> logined_ = false;
    std::atomic<bool> loginning_ = false;
    static inline std::atomic<quint64> lastBusyId_ = 0;
    QMutex checkMsgObj_;

    mutable QMutex mutex_; // guards the members below
    bool ended_ = false;
    std::shared_ptr<SessionScope> scope_;
    // Made when first asked for; ended (and kept) with the session, replaced when the server ends the
    // sign-in.
    std::shared_ptr<SessionScope> signInScope_;
    std::shared_ptr<store::Store> store_;
    QString shownChat_;
    store::ObjectId agentRow_ = 0;
    QStringList filterWords_;
    QSet<QString> downloading_;
    QSet<QString> subscribed_;
    QHash<QString, QString> unsavedRemarks_;

    // The link. Released after the session, once the socket queue is done with what it had begun.
    std::shared_ptr<MessageModelDispatcher> dispatcher_;
    std::shared_ptr<QwShopProtocol> protocol_;
    std::shared_ptr<ProtocalAdaptor> adaptor_;
    // After the link, which it holds what waits in.
    std::unique_ptr<SessionStoreOpener> storeOpener_;
    const std::shared_ptr<SessionDropCount> dropped_;

    // Made with the session and destroyed with it: what they hold (pending time-outs, the voice
    // playing) ends with the sign-in.
    std::unique_ptr<IncomingChat> incoming_;
    std::unique_ptr<OutgoingChat> outgoing_;
    std::unique_ptr<ChatMedia> media_;
    std::unique_ptr<ChatRequests> requests_;
};

// The object that announces each new session as it begins, what the link
// to the server is doing (the network can be lost before the first sign-in,
// and the offline banner tells it then too), and the session-wide events that
// screens follow whichever sign-in they outlive. Lives for the whole process;
// its signals may be emitted from any thread and reach receivers on other
// threads queued, so an emitter never waits for the main thread. Receivers
// connect with a context object, which disconnects them when it goes.
//
// Only the session side announces (the signals are private): the session, and the facade that runs the
// sign-in and watches the network. Screens and presenters listen; a presenter that stored a change
// announces it through its session.
class SessionAnnouncer : public QObject {
    Q_OBJECT
public:
    SessionAnnouncer() {
        // Connected first, so the state has changed when any screen hears the announcement.
        connect(this, &SessionAnnouncer::offlineChanged, this, [this](bool off) { offline_ = off; });
    }
    // What offlineChanged last said: whether the banner shows.
    bool isOffline() const { return offline_; }

signals:
    void started(Session* session, QPrivateSignal);
    void connectionStateChanged(Session::Connection state, QPrivateSignal);
    // off: the link is lost or the session must sign in again; false once signed in.
    void offlineChanged(bool off, QPrivateSignal);
    // A sign-in succeeded; follows offlineChanged(false).
    void loggedIn(QPrivateSignal);
    // The agent's own presence, profile or avatar has been stored.
    void selfStatusChanged(QPrivateSignal);
    // The sessions of the server's session log have been stored (a while ago).
    void remoteSessionsStored(QPrivateSignal);
    // The organisation tree has been stored.
    void orgTreeStored(QPrivateSignal);
    // The stored plugins changed: the shown ones, their order or their load flags.
    void pluginsChanged(QPrivateSignal);

private:
    friend class Session;
    // The facade, which runs the sign-in, watches the network and makes the current session.
    friend class LogicManager;
    friend class CurrentSession;
    // The tests play the session side to see what the screens do with its announcements.
    friend struct AnnouncerForTests;

    // The tag that lets the session side emit; nobody else can make one.
    static QPrivateSignal tag() { return QPrivateSignal(); }

    bool offline_ = false;
};
