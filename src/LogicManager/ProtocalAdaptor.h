#pragma once

#include "LogicManager/SessionHelpers.h"
#include "LogicManager/TrackerManager.h"
#include "platform/dispatch/Timer.h"
#include "protocol/MessageModelDispatcher.h"
#include "protocol/ReceiptBodies.h"
#include "protocol/SessionFacts.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class LoginTrakerManager;
class MessageModel;
class QwShopProtocol;
class Session;

// The glue between the protocol session and the application: it runs the
// sign-in chain (login token, server address, authentication), decides which
// message handlers are registered in each phase of the session, keeps the
// session alive with a heartbeat and forwards the facade's sends. One per
// Session, over that session's protocol and dispatcher; the facade keeps one
// more, never connected, for the time between sessions.
//
// The sign-in completion always runs on the main thread. Handler-table changes
// are made at once on the calling thread, so they take effect in the order in
// which they are requested. Held shared: work that outlives it (a token request,
// a heartbeat hop) finds it gone and does nothing.
class ProtocalAdaptor : public TrackerManagerDelegate, public std::enable_shared_from_this<ProtocalAdaptor> {
public:
    using LoginBlock = LoginCallback;
    // The address of the next message server to try; none when every one has been tried.
    using ServerSource = std::function<std::optional<QString>()>;

    static constexpr qint64 kHeartbeatMs = 20000;
    static constexpr const char* kAuthClientType = "mvk_ios";

    // session: the one whose sign-in this is; null for the facade's idle one. facts: where the sign-in
    // keeps what it learns. servers: where the addresses to sign in at come from.
    ProtocalAdaptor(Session* session, std::shared_ptr<SessionFactsHolder> facts, ServerSource servers,
                    Clock& clock, QwShopProtocol& protocol, MessageModelDispatcher& dispatcher);
    ProtocalAdaptor(const ProtocalAdaptor&) = delete;
    ProtocalAdaptor& operator=(const ProtocalAdaptor&) = delete;

    // Starts the sign-in chain; the block receives no error exactly when sign-in succeeded.
    void login(const QString& name, const QString& pwd, const QString& presence, const QString& uuid,
               const QString& svt, LoginBlock block);
    void realLogin(const QString& name, const QString& pwd, const QString& presence, const QString& uuid,
                   const QString& svt, const QString& token, LoginBlock block);
    void trackerGetFinished(bool succeeded) override;
    // End of a successful sign-in. Main thread.
    void doLoginSuccesful();
    // Hands the error to the waiting completion, on the main thread; the completion stays set.
    void loginError(const LogicError& error);
    void clearLoginBlock();
    void dealTcpServerError(const LogicError& error, int code, bool needLogin);

    void startSendHeartbeat();
    void stopHeartbeat();
    void doSendHeartbeat();

    // Leaves the signed-in phase, sends "out" and closes the session.
    void sendOut();
    void DisConnect();
    // Opens a chat requested from outside through the saved call parameters.
    void showViewController();

    QString getAid() const;
    QString getPin() const;
    QString getServerAddr() const;
    // The next message server's address to sign in at, as the sign-in's retries need it.
    std::optional<QString> nextServer() const;

    // Sends, forwarded to the protocol session.
    QString sendTextMessage(const QString& text, const QString& pin);
    QString sendStsMsg(const QString& text, const QString& pin);
    void sendWaiterStatusSwitch(qint64 presence);
    void sendMsgReceiveAck(const QList<MsgReadRecvAckItem>& items);
    void SendMsgReadAck(const QList<MsgReadRecvAckItem>& items);
    void sendTransferUser(const QString& webpin, const QString& toserverpin, const QString& fromserverpin,
                          const QString& reason, const QString& appId, qint64 pid);
    void sendSetApnsToken(const QString& token);
    void sendSetPushApns(bool on);
    void sendPushUnread();
    void sendHeartBeat();
    void GetCard(const QString& pin, const QString& app);

    // The do-not-disturb window of the "msg_setting" reply, into the session's settings and its store.
    // Main thread.
    static void dealDndSetting(Session& session, const std::shared_ptr<MessageModel>& reply);

private:
    // Starts the session with the next server address; false when none is left.
    bool connectNextServer(bool record);

    Session* const session_;
    const std::shared_ptr<SessionFactsHolder> facts_;
    const ServerSource servers_;
    Clock& clock_;
    LoginTrakerManager& loginTracker_;
    QwShopProtocol& protocol_;
    MessageModelDispatcher& dispatcher_;

    mutable QMutex mutex_;
    LoginBlock loginBlock_;
    Timer heartbeatTimer_; // main thread
};

// A handler of the messages of one sign-in: it works for the session it is given.
using SessionHandler = void (*)(Session& session, const std::shared_ptr<MessageModel>& model);

// Registers the handler for the type, bound to the session: once the session is gone or ended it does
// nothing. The handler is its own key: registering it again for the type binds it anew in its place. The
// role says whether the type's messages end or judge the session.
void regist_session_handler(MessageModelDispatcher& into, Session& session, const QString& type,
                            SessionHandler handler, MessageModelDispatcher::Role role);
void unregist_session_handler(MessageModelDispatcher& from, const QString& type, SessionHandler handler);

// Handler tables of the sign-in phase and of the signed-in phase, in the dispatcher given, bound to
// the session that registers them. A table leaves by its handlers alone, whichever session they were
// bound to.
void add_login_handler(MessageModelDispatcher& into, Session& session);
void remove_login_handler(MessageModelDispatcher& from);
void add_after_login_handler(MessageModelDispatcher& into, Session& session);
void remove_after_login_handler(MessageModelDispatcher& from);

void process_login_internal_error(Session& session, const std::shared_ptr<MessageModel>& model);
void process_auth_result(Session& session, const std::shared_ptr<MessageModel>& model);
void process_login_server_msg(Session& session, const std::shared_ptr<MessageModel>& model);
void process_failure(Session& session, const std::shared_ptr<MessageModel>& model);
void process_after_login_internal_error(Session& session, const std::shared_ptr<MessageModel>& model);
void process_server_msg(Session& session, const std::shared_ptr<MessageModel>& model);
