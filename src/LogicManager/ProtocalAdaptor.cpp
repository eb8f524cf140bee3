/*
 * Takes a session through its sign-in and on to signed-in work, and registers the message handlers
 * that belong to each phase. login fetches a token, realLogin stores the facts and connects, and
 * the server's auth_result leads to doLoginSuccesful, which swaps the handler tables, reports
 * success and starts the heartbeat. Failures reach the caller through loginBlock_, which mutex_
 * guards. Handlers are free functions that the dispatcher calls with a session held weakly, and
 * work on the session's state or its timer is posted to the main thread. The remaining methods
 * mostly pass requests on to the protocol.
 */
#include "LogicManager/ProtocalAdaptor.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "ExternalLib/Obx/Class/NSObxModel.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "LogicManager/LoginTrakerManager.h"
#include "LogicManager/MessageHandlers.h"
#include "LogicManager/Session.h"
#include "LogicManager/SystemSetting.h"
#include "LogicManager/UserDefaulManager.h"
#include "Utility/NSDictionary_Extend.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/log/LogLevel.h"
#include "platform/store/Store.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/SessionBodies.h"
#include "protocol/SettingBodies.h"
#include "request/HttpSessionRequests.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// For the handlers below, which are free functions and have no clock member.
QDateTime now() {
    return Clock::instance().now();
}

using Role = MessageModelDispatcher::Role;

// Each row says whether its type's messages end or judge the session (Role::verdict), which the dispatcher
// asks while it holds: a row cannot be written without saying it.
struct Row {
    constexpr Row(const char* type, SessionHandler handler, bool leaves, Role role)
        : type(type), handler(handler), leaves(leaves), role(role) {}
    const char* type;
    SessionHandler handler;
    bool leaves; // leaves with its phase; the others stay registered for the process
    Role role;
};

// The sign-in phase; "failure" stays for the process.
const Row kLoginRows[] = {
    {"client_internal_error", process_login_internal_error, true, Role::verdict},
    {"auth_result", process_auth_result, true, Role::verdict},
    {"server_msg", process_login_server_msg, true, Role::verdict},
    {"failure", process_failure, false, Role::verdict},
};

// The signed-in phase.
const Row kAfterLoginRows[] = {
    {"client_internal_error", process_after_login_internal_error, true, Role::verdict},
    {"server_msg", process_server_msg, true, Role::verdict},
    {"send_web_msg", process_send_web_msg, true, Role::ordinary},
    {"send_sts_msg", process_send_sts_msg, true, Role::ordinary},
    {"shop_message_ack", process_shop_message_ack, true, Role::ordinary},
    {"single_notice", process_single_notice, true, Role::ordinary},
    {"vender_order_msg", process_vender_order_msg, true, Role::ordinary},
    {"unified_notice_message", process_unified_notice_message, true, Role::ordinary},
    {"get_notice_type", process_get_notice_type, false, Role::ordinary},
    {"transfer_old_msg", process_transfer_old_msg, true, Role::ordinary},
    {"evaluate_request", process_evaluate_request, true, Role::ordinary},
    {"msg_read_ack", process_msg_read_ack, true, Role::ordinary},
    {"transfer_request_qw", process_transfer_request_qw, true, Role::ordinary},
    {"chat_leave_msg", process_chat_leave_message, true, Role::ordinary},
    {"check_aid", process_check_aid, true, Role::ordinary},
    {"all_black_list", process_all_black_list, true, Role::ordinary},
    {"broadcast", process_broadcast, true, Role::ordinary},
    {"status_sub", process_status_sub, true, Role::ordinary},
    {"chat", process_chat, true, Role::ordinary},
    {"chat_message", process_chat_message, true, Role::ordinary},
    {"staff_message", process_staff_message, false, Role::ordinary},
    {"org_new", process_org_new, true, Role::ordinary},
    {"get_user_info", process_get_user_info, false, Role::ordinary},
    {"get_card", process_get_card, false, Role::ordinary},
    {"status", process_status, false, Role::ordinary},
    {"get_waiter_info", process_get_waiter_info, false, Role::ordinary},
    {"ack", process_ack, false, Role::ordinary},
    {"chat_session_log", process_chat_session_log, false, Role::ordinary},
    {"get_sys_setting", process_get_sys_setting, false, Role::ordinary},
    {"chat_transfer_in", process_transfer_in, false, Role::ordinary},
    {"chat_invite_evaluate", process_chat_invite_evaluate, false, Role::ordinary},
    {"get_customer_starred_flag", process_get_customer_starred_flag, true, Role::ordinary},
};

// One lock for every table change, so that changes requested from different
// threads take effect whole and in the order they were requested.
QMutex& tableMutex() {
    // Created on first use, which C++ makes thread-safe, so it is ready however early a table is
    // changed.
    static QMutex mutex;
    return mutex;
}

// A chat send the server refused: the stored message becomes failed, and its
// conversation row shows it, as after a send that timed out.
void markSendFailed(Session& session, const QString& msgTmpId) {
    // Runs on the main thread and looks the row up by msgTmpId, the id the message was sent under.
    // An empty id is turned away first, so it cannot match a row that has none.
    dispatch::runOnMain([msgTmpId, weak = session.weak_from_this()] {
        const std::shared_ptr<Session> running = weak.lock();
        const std::shared_ptr<store::Store> store = running ? running->store() : nullptr;
        if (!store || msgTmpId.isEmpty()) {
            return;
        }
        const bool saved = store->write([&](store::WriteContext& context) {
            auto message = context.findFirst(&MessageDB::msgTmpId, msgTmpId);
            if (!message) {
                return;
            }
            context.set(*message, &MessageDB::sendState, std::optional<qint64>(2));
            if (auto partner = context.get(message->showOwner)) {
                if (auto session = partner->lastMessageRecord(context)) {
                    session->updateUI(context);
                }
            }
        });
        if (!saved) {
            Log::info(
                QStringLiteral("error: refused send %1 not marked failed: the save failed").arg(msgTmpId));
        }
    });
}

// Chat messages that arrive together are stored in one save: committing a save costs more than
// storing a message, and their acknowledgements go out once the save is committed.
bool storeTogether(Session& session, const std::vector<std::shared_ptr<MessageModel>>& group,
                   const std::function<void()>& handleAll) {
    // Without a store the handlers still run, just not inside a shared save. True tells the
    // dispatcher that the group is done and need not be handled again.
    const std::shared_ptr<store::Store> store = session.store();
    if (!store) {
        handleAll();
        return true;
    }
    // The handlers acknowledge in work that runs after the commit, inside this write: into the
    // list each message of the group carries.
    const auto receipts = std::make_shared<QList<MsgReadRecvAckItem>>();
    // The list has to be on each message before handleAll runs, because the handlers look for it
    // there when they acknowledge.
    for (const auto& model : group) {
        model->groupReceipts = receipts;
    }
    const bool saved = store->write([&](store::WriteContext&) { handleAll(); });
    // Handled again one at a time, each message acknowledges on its own.
    for (const auto& model : group) {
        model->groupReceipts = nullptr;
    }
    // A group whose save failed acknowledges nothing: its messages are stored again one at a time.
    if (saved && !receipts->isEmpty()) {
        // One acknowledgement for the whole group, for example a single line for twenty messages
        // stored together.
        session.adaptor().sendMsgReceiveAck(*receipts);
    }
    return saved;
}

// Two lambdas cannot be compared, so the plain function's address serves as the identity of a
// registration. The same handler gives the same key again when it is to be removed.
MessageModelDispatcher::HandlerKey keyOf(SessionHandler handler) {
    return reinterpret_cast<MessageModelDispatcher::HandlerKey>(handler);
}

} // namespace

// Wraps the handler so that the dispatcher's table does not keep the session alive. A message that
// arrives after the session has ended or gone is passed over without calling the handler.
void regist_session_handler(MessageModelDispatcher& into, Session& session, const QString& type,
                            SessionHandler handler, MessageModelDispatcher::Role role) {
    into.regist(
        type, keyOf(handler),
        [session = session.weak_from_this(), handler](const std::shared_ptr<MessageModel>& model) {
            const std::shared_ptr<Session> running = session.lock();
            if (running && !running->ended()) {
                handler(*running, model);
            }
        },
        role);
}

// Takes the same pair of type and handler as the registration did; with another handler the key
// would not match.
void unregist_session_handler(MessageModelDispatcher& from, const QString& type, SessionHandler handler) {
    from.unregist(type, keyOf(handler));
}

// The lock is held over the whole loop, so a removal asked for on another thread comes before or
// after all the rows, not in between.
void add_login_handler(MessageModelDispatcher& into, Session& session) {
    QMutexLocker lock(&tableMutex());
    for (const Row& row : kLoginRows) {
        regist_session_handler(into, session, QString::fromLatin1(row.type), row.handler, row.role);
    }
}

void remove_login_handler(MessageModelDispatcher& from) {
    QMutexLocker lock(&tableMutex());
    for (const Row& row : kLoginRows) {
        // "failure" stays because the server also uses it to refuse a chat message, which happens
        // after sign-in.
        if (row.leaves) {
            unregist_session_handler(from, QString::fromLatin1(row.type), row.handler);
        }
    }
}

// Registers the signed-in table, the handler for refused messages and the grouping of chat
// messages under one lock, so that they take effect together.
void add_after_login_handler(MessageModelDispatcher& into, Session& session) {
    QMutexLocker lock(&tableMutex());
    for (const Row& row : kAfterLoginRows) {
        regist_session_handler(into, session, QString::fromLatin1(row.type), row.handler, row.role);
    }
    // This type is not in the table, so remove_after_login_handler has to name it as well.
    regist_session_handler(into, session, MessageModelDispatcher::refusedType(), process_refused_message,
                           Role::ordinary);
    // A group whose session is gone stores nothing: its handlers do nothing then.
    into.setGroup(
        {QStringLiteral("chat_message"), QStringLiteral("staff_message"), QStringLiteral("chat_leave_msg")},
        [session = session.weak_from_this()](const std::vector<std::shared_ptr<MessageModel>>& group,
                                             const std::function<void()>& handleAll) {
            const std::shared_ptr<Session> running = session.lock();
            if (!running) {
                handleAll();
                return true;
            }
            // The three types that carry chat messages are stored in one save; other types are
            // handled outside this grouping.
            return storeTogether(*running, group, handleAll);
        });
}

void remove_after_login_handler(MessageModelDispatcher& from) {
    QMutexLocker lock(&tableMutex());
    for (const Row& row : kAfterLoginRows) {
        // Rows marked as staying, such as "ack" and "status", remain registered. Their wrapper
        // still ignores a session that has ended.
        if (row.leaves) {
            unregist_session_handler(from, QString::fromLatin1(row.type), row.handler);
        }
    }
    unregist_session_handler(from, MessageModelDispatcher::refusedType(), process_refused_message);
}

ProtocalAdaptor::ProtocalAdaptor(Session* session, std::shared_ptr<SessionFactsHolder> facts,
                                 ServerSource servers, Clock& clock, QwShopProtocol& protocol,
                                 MessageModelDispatcher& dispatcher)
    : session_(session), facts_(std::move(facts)), servers_(std::move(servers)), clock_(clock),
      loginTracker_(LoginTrakerManager::sharedLoginTrakerManager()), protocol_(protocol),
      dispatcher_(dispatcher) {
    MessageModel::isYqWaiter(true);
}

// Starts a sign-in by asking for a token and returns at once; realLogin continues when the answer
// comes. The adaptor has to be owned by a shared_ptr, since the continuation reaches it through
// weak_from_this.
void ProtocalAdaptor::login(const QString& name, const QString& pwd, const QString& presence,
                            const QString& uuid, const QString& svt, LoginBlock block) {
    // A failed token request does not end the attempt: the server decides with an empty token.
    // The session may end before the token comes: its sign-in ends with it.
    // An ended session signs in nothing: its link stays unconnected (the idle link, with no session,
    // never connects either).
    auto next = std::make_shared<std::function<void(const QString&)>>(
        [=, weak = weak_from_this(), owner = session_ ? session_->weak_from_this() : std::weak_ptr<Session>(),
         block = std::move(block)](const QString& token) {
            const std::shared_ptr<Session> session = owner.lock();
            if (!session || session->ended()) {
                Log::info(QStringLiteral("sign-in dropped: its session has ended"));
                return;
            }
            if (const std::shared_ptr<ProtocalAdaptor> self = weak.lock()) {
                self->realLogin(name, pwd, presence, uuid, svt, token, block);
            }
        });
    // Both callbacks share one continuation, so success and failure go on in the same way. A reply
    // that is not an object and a failed request both lead to an empty token.
    HttpLoginToken::requestWithPin(
        RequestContext(facts_->snapshot(), session_ ? session_->scope() : nullptr), name,
        [next](const QJsonValue& reply) {
            (*next)(reply.isObject() ? getStringElementForKey(reply.toObject(), QStringLiteral("loginToken"))
                                     : QString());
        },
        [next](const std::optional<RequestError>&) { (*next)(QString()); });
}

// Prepares the sign-in and starts the connection, or asks the tracker for servers first. In that
// case it returns early and trackerGetFinished carries on.
void ProtocalAdaptor::realLogin(const QString& name, const QString& pwd, const QString& presence,
                                const QString& uuid, const QString& svt, const QString& token,
                                LoginBlock block) {
    {
        // Locked for the assignment only. The mutex guards loginBlock_ and is not held while a
        // block is called, so a block may call back into this adaptor.
        QMutexLocker lock(&mutex_);
        loginBlock_ = std::move(block);
    }
    // The signed-in handlers go before the sign-in ones come. Both tables have "server_msg" and
    // "client_internal_error", and a leftover handler would treat a sign-in error as the end of a
    // running session.
    remove_after_login_handler(dispatcher_);
    stopHeartbeat();
    if (session_) {
        add_login_handler(dispatcher_, *session_);
    }

    // Set before the tracker request and the connection, because both are given a snapshot of
    // these facts. The aid is emptied since it belongs to the previous server session;
    // process_auth_result fills in the new one.
    facts_->update([&](SessionFacts& facts) {
        facts.username = name;
        facts.password = pwd;
        facts.presence = presence;
        facts.uuid = uuid;
        facts.svt = svt;
        facts.authClientType = QString::fromLatin1(kAuthClientType);
        facts.loginToken = token;
        facts.aid = QString();
    });

    TrackerManager& tracker = TrackerManager::sharedTrackerManager();
    // Set before the request, because the tracker's answer comes back to this object through
    // trackerGetFinished.
    tracker.setDelegate(weak_from_this());
    if (tracker.needRequestTracker()) {
        loginTracker_.setTrackerBeginDate(clock_.now());
        tracker.requestTracker(*facts_->snapshot());
        return;
    }
    // An empty date records that this sign-in made no tracker request.
    loginTracker_.setTrackerBeginDate(QDateTime());
    // Starts again from the beginning of the server list, so an earlier attempt that used up the
    // addresses does not leave this one without any.
    tracker.resetServerIndex();
    if (!connectNextServer(true)) {
        // No address to go to ends the sign-in as a failed connection does, so that the agent hears of it
        // and the usual retry comes, after a fresh list.
        Log::info(QStringLiteral("sign-in: no message server address to connect to"));
        // The error is reported but loginBlock_ stays set, so a later attempt on this adaptor can
        // still report through it.
        loginError(sessionhelpers::createErrWithCode(-1, QStringLiteral("连接失败")));
        dispatch::runOnMain([facts = facts_->snapshot()] {
            TrackerManager::sharedTrackerManager().startRequstTrackerTask(facts);
        });
        // The attempt is over, so the sign-in handlers leave the table.
        remove_login_handler(dispatcher_);
    }
}

// Connects to the next address in the list and answers false when none is left. With record set,
// the address and start time are noted for the sign-in statistics.
bool ProtocalAdaptor::connectNextServer(bool record) {
    const std::optional<QString> address = nextServer();
    if (!address) {
        return false;
    }
    if (record) {
        loginTracker_.setAuthUrl(*address);
        loginTracker_.setAuthBeginDate(clock_.now());
    }
    // Whether the link is encrypted is decided for each address separately, and the protocol gets
    // the facts as they are at this moment.
    protocol_.login(*address, TrackerManager::sharedTrackerManager().useSSL(*address), facts_->snapshot());
    return true;
}

// Continues the sign-in that realLogin left waiting for the tracker. With a list and an address it
// connects; a list without a usable address gives error -1, and a failed tracker request gives
// -10.
void ProtocalAdaptor::trackerGetFinished(bool succeeded) {
    if (succeeded && connectNextServer(true)) {
        return;
    }
    if (succeeded) {
        loginError(sessionhelpers::createErrWithCode(-1, QStringLiteral("连接失败")));
        return;
    }
    loginError(sessionhelpers::createErrWithCode(-10, QStringLiteral("连接traker服务器失败")));
}

// Runs on the main thread when process_auth_result calls it, while the thread that read the answer
// waits. The handlers are swapped first, then the caller hears of the success, and only then do
// the requests and the heartbeat begin.
void ProtocalAdaptor::doLoginSuccesful() {
    // The signed-in handlers are in place before anything is asked of the server,
    // so that no early reply is lost.
    remove_login_handler(dispatcher_);
    if (session_) {
        add_after_login_handler(dispatcher_, *session_);
    }
    LoginBlock block;
    {
        QMutexLocker lock(&mutex_);
        // Taken out under the lock and called outside it. As the member is empty afterwards,
        // success is reported once, and a later loginError has nobody left to tell.
        block = std::move(loginBlock_);
        loginBlock_ = nullptr;
    }
    if (block) {
        // No error means the sign-in succeeded; the value is empty because this step has no result
        // to pass on.
        block(QVariant(), std::nullopt);
    }
    showViewController();
    sendPushUnread();
    startSendHeartbeat();
    if (session_) {
        // The period the server keeps is this session's, even when another is current by then.
        protocol_.sendGetSysSetting(
            QStringLiteral("msg_setting"),
            [owner = session_->weak_from_this()](const std::shared_ptr<MessageModel>& reply) {
                const std::shared_ptr<Session> session = owner.lock();
                if (session && !session->ended()) {
                    dealDndSetting(*session, reply);
                }
            });
    }
    // Done after a successful sign-in as well, with the facts of the new session, so that the next
    // one has a recent server list to start from.
    TrackerManager::sharedTrackerManager().startRequstTrackerTask(facts_->snapshot());
}

// Copies the block and leaves the member in place, so an attempt can report more than one failure.
// The call is posted to the main thread; without a block the error goes nowhere.
void ProtocalAdaptor::loginError(const LogicError& error) {
    LoginBlock block;
    {
        QMutexLocker lock(&mutex_);
        block = loginBlock_;
    }
    if (block) {
        dispatch::runOnMain([block, error] { block(QVariant(), error); });
    }
}

// After this, neither success nor failure is reported. A block that loginError has already posted
// holds its own copy and still runs.
void ProtocalAdaptor::clearLoginBlock() {
    QMutexLocker lock(&mutex_);
    loginBlock_ = nullptr;
}

// Hands the error to the session, which decides what follows; needLogin tells it whether the agent
// has to sign in again. The call is posted to the main thread, where the session is checked once
// more.
void ProtocalAdaptor::dealTcpServerError(const LogicError& error, int code, bool needLogin) {
    Log::info(QStringLiteral("收到下层Server_TCP错误:%1--%2").arg(code).arg(error.localizedDescription));
    // It ends this adaptor's session, not whichever is current by the time it runs.
    if (!session_) {
        return; // the idle link has no session to end
    }
    dispatch::runOnMain([weak = session_->weak_from_this(), error, code, needLogin] {
        if (const std::shared_ptr<Session> session = weak.lock(); session && !session->ended()) {
            session->serverEnded(code, error, needLogin);
        }
    });
}

// May be called repeatedly: while the timer runs, a further call does nothing. The first beat goes
// out at once, and the following ones come every kHeartbeatMs.
void ProtocalAdaptor::startSendHeartbeat() {
    dispatch::runOnMain([weak = weak_from_this()] {
        const std::shared_ptr<ProtocalAdaptor> self = weak.lock();
        if (!self || self->heartbeatTimer_.isActive()) {
            return;
        }
        // The timer goes with this object, and its beats with it.
        ProtocalAdaptor* adaptor = self.get();
        self->heartbeatTimer_.start(kHeartbeatMs, true, [adaptor] { adaptor->doSendHeartbeat(); });
        self->doSendHeartbeat();
    });
}

// Goes through the main thread as the start does, so the timer is touched from one thread only. If
// the adaptor is gone by then, its timer has gone with it.
void ProtocalAdaptor::stopHeartbeat() {
    dispatch::runOnMain([weak = weak_from_this()] {
        if (const std::shared_ptr<ProtocalAdaptor> self = weak.lock()) {
            self->heartbeatTimer_.stop();
        }
    });
}

void ProtocalAdaptor::doSendHeartbeat() {
    sendHeartBeat();
}

// The signed-in handlers are removed before the link is closed, so a client_internal_error raised
// by the closing would not be taken for a lost connection. The sign-out message is sent before the
// disconnect because it needs the link.
void ProtocalAdaptor::sendOut() {
    remove_after_login_handler(dispatcher_);
    stopHeartbeat();
    protocol_.sendOut();
    protocol_.disconnect();
}

// Closes the link without sending a sign-out message and leaves the registered handlers as they
// are.
void ProtocalAdaptor::DisConnect() {
    stopHeartbeat();
    protocol_.disconnect();
}

// Carries out a request that was stored before the sign-in: to open a chat for a certain account.
// If that account is signed in, the chat opens; otherwise this session is signed out and a new
// sign-in is requested.
void ProtocalAdaptor::showViewController() {
    const QVariantMap params = UserDefaulManager::getCallParms();
    if (params.isEmpty()) {
        return;
    }
    bool isNumber = false;
    // The type has to be the number zero. "0" goes on; "abc" also converts to 0, but isNumber is
    // false then, so it is turned away, as is "1".
    const int type = params.value(QStringLiteral("type")).toString().toInt(&isNumber);
    if (!isNumber || type != 0) {
        return;
    }
    const QString pin = params.value(QStringLiteral("pin")).toString();
    const bool isMate = params.value(QStringLiteral("isMate")).toBool();
    // Asked of this adaptor's session; kept alive while the sign-out below ends it.
    const std::shared_ptr<Session> session = session_ ? session_->weak_from_this().lock() : nullptr;
    const std::optional<UserDB> me = session ? session->me() : std::nullopt;
    // A session whose agent cannot be read counts as the wrong account and takes the sign-out
    // branch.
    if (me && me->pin.value_or(QString()) == params.value(QStringLiteral("userThirdPin")).toString()) {
        if (session) {
            emit session->chatToOpen(pin, isMate);
        }
    } else {
        // Automatic sign-in is switched off before signing out, since the request is for an
        // account other than the one signed in.
        UserDefaulManager::setAutoLogin(false);
        UserDefaulManager::setFoceOffLine(false);
        if (session) {
            session->signOut();
            emit session->signInRequested();
        }
    }
    // Cleared after either branch, so the request is carried out once and not again at the next
    // sign-in.
    UserDefaulManager::cleanCallParams();
}

// Empty from the start of realLogin until the server has accepted the sign-in.
QString ProtocalAdaptor::getAid() const {
    return facts_->snapshot()->aid;
}

QString ProtocalAdaptor::getPin() const {
    return protocol_.username();
}

QString ProtocalAdaptor::getServerAddr() const {
    return protocol_.serverAddr();
}

// An adaptor without a server source answers as if its list were used up.
std::optional<QString> ProtocalAdaptor::nextServer() const {
    return servers_ ? servers_() : std::nullopt;
}

// Goes directly to the protocol, without the stored row, word filter and time-out that
// OutgoingChat::sendMsgToUser adds.
QString ProtocalAdaptor::sendTextMessage(const QString& text, const QString& pin) {
    return protocol_.sendChat(text, 1, pin);
}

QString ProtocalAdaptor::sendStsMsg(const QString& text, const QString& pin) {
    return protocol_.sendStsMsg(pin, text);
}

void ProtocalAdaptor::sendWaiterStatusSwitch(qint64 presence) {
    protocol_.sendWaiterStatusSwitch(presence);
}

// Tells the server that messages have arrived, which for a group happens once they are stored.
// That the agent has read them is reported separately, through SendMsgReadAck.
void ProtocalAdaptor::sendMsgReceiveAck(const QList<MsgReadRecvAckItem>& items) {
    protocol_.sendMsgReceiveAck(items);
}

void ProtocalAdaptor::SendMsgReadAck(const QList<MsgReadRecvAckItem>& items) {
    protocol_.sendMsgReadAck(items);
}

void ProtocalAdaptor::sendTransferUser(const QString& webpin, const QString& toserverpin,
                                       const QString& fromserverpin, const QString& reason,
                                       const QString& appId, qint64 pid) {
    protocol_.sendTransferUser(webpin, toserverpin, fromserverpin, reason, appId, pid);
}

void ProtocalAdaptor::sendSetApnsToken(const QString& token) {
    protocol_.sendSetApnsToken(token);
}

void ProtocalAdaptor::sendSetPushApns(bool on) {
    protocol_.sendSetPushApns(on);
}

void ProtocalAdaptor::sendPushUnread() {
    protocol_.sendPushUnread();
}

void ProtocalAdaptor::sendHeartBeat() {
    protocol_.sendClientHeartBeat();
}

void ProtocalAdaptor::GetCard(const QString& pin, const QString& app) {
    protocol_.getCard(pin, app);
}

// The setting's value is itself JSON text, so it is parsed a second time here. A missing body, an
// empty name or value, or text that is not an object leaves the stored period as it was.
void ProtocalAdaptor::dealDndSetting(Session& session, const std::shared_ptr<MessageModel>& reply) {
    const auto body = reply ? reply->body<GetSysSetting_Down>() : nullptr;
    if (!body || body->name.isEmpty() || body->val.isEmpty()) {
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body->val.toUtf8());
    if (!document.isObject()) {
        return;
    }
    const QJsonObject dnd = getDicElementForKey(document.object(), QStringLiteral("dndTime"));
    // An absent or empty time counts as midnight: with start "22:00" and no end, the period runs
    // from "22:00" to "00:00".
    auto timeText = [&dnd](const char* key) {
        const QString text = getStringElementForKey(dnd, QString::fromLatin1(key));
        return text.isEmpty() ? QStringLiteral("00:00") : text;
    };
    SystemSetting& setting = session.settings();
    setting.setMsgDndTimeEnable(getBoolElementForKey(dnd, QStringLiteral("enable")));
    setting.setMsgDndStartTime(SystemSetting::msgDndTimeFromNSString(timeText("start")));
    setting.setMsgDndEndTime(SystemSetting::msgDndTimeFromNSString(timeText("end")));
    if (!setting.saveSetting()) {
        LogLevel::error(QStringLiteral("the do-not-disturb period from the server was not stored"));
    }
}

// Sign-in phase handlers.

void process_login_internal_error(Session& session, const std::shared_ptr<MessageModel>& model) {
    // Tries the servers one after the other. While an address is left, the failure is not reported
    // and the sign-in handlers stay, so the next attempt's failure comes back here; only the last
    // one reaches the agent.
    const std::optional<QString> next = session.adaptor().nextServer();
    if (next) {
        // Retries keep the first attempt's recorded address and time, on the link of the session
        // signing in; one that ended meanwhile is not retried.
        const QString address = *next;
        // The handler returns without waiting for the new connection. The link is held weakly, so
        // if it is gone by then, no attempt is made.
        dispatch::runOnPool(
            [address, link = session.protocol().weak_from_this(), facts = session.facts().snapshot()] {
                if (const std::shared_ptr<QwShopProtocol> protocol = link.lock()) {
                    protocol->login(address, TrackerManager::sharedTrackerManager().useSSL(address), facts);
                }
            });
        return;
    }
    const auto body = model->body<ClientInternalErrorSubMsg>();
    if (!body) {
        return;
    }
    // The general text stands unless the code is one of the two that have a message of their own:
    // a time-out or a server without an encrypted link.
    QString text = QStringLiteral("连接失败");
    if (body->code == QwShopProtocol::kErrorTimeout) {
        text = QStringLiteral("登录超时");
    } else if (body->code == QwShopProtocol::kErrorPlainLinkRefused) {
        text = QStringLiteral("服务器未提供加密连接");
    }
    // The error is reported first, then a fresh server list is requested for the next attempt, and
    // the sign-in handlers are removed because this one is over.
    session.adaptor().loginError(sessionhelpers::createErrWithCode(-1, text));
    dispatch::runOnMain([facts = session.facts().snapshot()] {
        TrackerManager::sharedTrackerManager().startRequstTrackerTask(facts);
    });
    remove_login_handler(session.dispatcher());
}

// Completes the sign-in: it stores what the server sent about the session and its storage, then
// waits while the main thread switches to the signed-in phase. The facts and storage settings come
// first, because that phase sends requests that rely on them.
void process_auth_result(Session& session, const std::shared_ptr<MessageModel>& model) {
    const auto body = model->body<AuthResultSubMsgModel>();
    if (!body) {
        return;
    }
    LoginTrakerManager::sharedLoginTrakerManager().setAuthEndDate(now());
    // The session the server opened, for everything that asks on its behalf from here on.
    session.facts().update(
        [aid = model->aid, user = model->to ? model->to->pin : QString()](SessionFacts& facts) {
            facts.aid = aid;
            facts.username = user;
        });
    // The storage host, keys and bucket names come with the sign-in answer and are handed over as
    // one object, in place before signed-in work can begin.
    auto obx = std::make_shared<NSObxModel>();
    obx->setObxHostName(body->obxHost);
    obx->setObxAccessKey(body->obxAccessKey);
    obx->setObxSercretkey(body->obxSecretKey);
    obx->setObxFileBucketName(body->obxFileBucketName);
    obx->setObxBucketName(body->obxImgBucketName);
    obx->setObxTimeout(QStringLiteral("60"));
    session.storage().setObxModel(std::move(obx));
    // Waited for: the server sends what the agent missed right behind this answer, and the lines after it
    // are read only once the signed-in handlers are in place and the agent's store is open (or, when it is
    // tried again, they wait for it in the dispatcher). Otherwise they would find no handler or no store,
    // go unacknowledged and come one sign-in late. The main thread never waits for the socket queue, so
    // this cannot wait for ever.
    dispatch::runOnMainSync([weak = session.weak_from_this()] {
        if (const std::shared_ptr<Session> running = weak.lock(); running && !running->ended()) {
            running->adaptor().doLoginSuccesful();
        }
    });
}

// During sign-in, a server message ends the attempt. Its code and text are passed on unchanged,
// and no other address is tried.
void process_login_server_msg(Session& session, const std::shared_ptr<MessageModel>& model) {
    const auto body = model->body<ServerMsgSubMsgModel>();
    if (!body) {
        return;
    }
    session.adaptor().loginError(sessionhelpers::createErrWithCode(body->code, body->msgtext));
    remove_login_handler(session.dispatcher());
}

// Serves both phases. A refused chat message concerns only that message; another type of failure
// is treated as a failed sign-in.
void process_failure(Session& session, const std::shared_ptr<MessageModel>& model) {
    const auto body = model->body<FailureSubMsgModel>();
    if (!body) {
        return;
    }
    // The session goes on: the agent sees the server's text, and the row is found by the message
    // id it was sent under and marked failed.
    if (body->type == u"chat_message") {
        emit session.toastRequested(body->msg);
        markSendFailed(session, model->messageId);
        return;
    }
    // After a completed sign-in loginBlock_ is empty, so this reports nothing then; during one,
    // the caller gets the server's code and text.
    session.adaptor().loginError(sessionhelpers::createErrWithCode(body->code, body->msg));
    remove_login_handler(session.dispatcher());
    // For this code the session also signs in again by itself. That is posted after the error
    // report, once the sign-in handlers have been removed.
    if (body->code == 111) {
        Log::info(QStringLiteral("授权过期，需要重新登录"));
        dispatch::runOnMain([weak = session.weak_from_this()] {
            if (const std::shared_ptr<Session> running = weak.lock(); running && !running->ended()) {
                running->signInAgain();
            }
        });
    }
}

// Signed-in phase handlers.

void process_after_login_internal_error(Session& session, const std::shared_ptr<MessageModel>&) {
    // In this phase an error on the client's side means the link is lost. The session is told with
    // code 0, no error text and no demand for a new sign-in, on the main thread and only if it has
    // not ended meanwhile.
    dispatch::runOnMain([weak = session.weak_from_this()] {
        if (const std::shared_ptr<Session> running = weak.lock(); running && !running->ended()) {
            running->serverEnded(0, std::nullopt, false);
        }
    });
}

// The code decides how far a server message reaches: it may end the session, start a new sign-in,
// show a text or merely be logged.
void process_server_msg(Session& session, const std::shared_ptr<MessageModel>& model) {
    const auto body = model->body<ServerMsgSubMsgModel>();
    if (!body) {
        return;
    }
    switch (body->code) {
    case 5:
        // Ends the session and demands a new sign-in. The session's own part is posted to the main
        // thread, while the handlers are removed here at once, so later lines no longer reach the
        // handlers that leave with this phase.
        session.adaptor().dealTcpServerError(sessionhelpers::createErr(body->msgtext), 5, true);
        remove_after_login_handler(session.dispatcher());
        session.adaptor().stopHeartbeat();
        break;
    case 110:
        // Signs in again without showing the agent an error. The handlers and the heartbeat are
        // left alone here.
        dispatch::runOnMain([weak = session.weak_from_this()] {
            if (const std::shared_ptr<Session> running = weak.lock(); running && !running->ended()) {
                running->signInAgain();
            }
        });
        break;
    case 195:
        // A notice only: the text is shown and the session carries on.
        emit session.toastRequested(body->msgtext);
        break;
    default:
        // Codes without a case of their own leave the session as it is.
        Log::info(QStringLiteral("未处理服务器消息 %1:%2").arg(body->code).arg(body->msgtext));
        break;
    }
}
