#pragma once

#include "platform/dispatch/Timer.h"
#include "platform/net/LineSocket.h"
#include "protocol/BodyFields.h"
#include "protocol/ChatBodies.h"
#include "protocol/ContactBodies.h"
#include "protocol/CustomerBodies.h"
#include "protocol/MessageModelDispatcher.h"
#include "protocol/ReceiptBodies.h"
#include "protocol/SessionFacts.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>

class MessageModel;

// The client end of the one persistent connection to the message server: it
// connects (optionally with TLS), signs in with "auth", writes each envelope as
// one line, reads the incoming lines into envelopes for the dispatcher, and
// reports socket failures as "client_internal_error" messages. Received lines
// are handled on the socket queue, one at a time and in order.
//
// Every send may come from any thread; the line is queued to the socket queue
// in the callers' order, and the session-id test runs there together with the
// write, so nothing but "auth" reaches a connection before its "auth_result".
class QwShopProtocol : public std::enable_shared_from_this<QwShopProtocol> {
public:
    // Settings read at each login.
    static const QString kServerIdentitySetting;     // the "to" pin of "auth"
    static const QString kTlsPeerNameSetting;        // the name the server certificate must carry
    static const QString kExtraAuthorityFileSetting; // PEM authority trusted besides the system's
    // Whether a server entry without TLS may be used; off unless set. The auth
    // line carries a token that the built-in key deciphers to the password.
    static const QString kAllowPlainLinkSetting;

    static constexpr int kDefaultPort = 6180;
    static constexpr int kConnectTimeoutSeconds = 15;
    static constexpr int kAuthReplyTimeoutSeconds = 15;
    static constexpr int kReplyTimeoutSeconds = 30;
    static constexpr int kTransferGroupTimeoutSeconds = 8;

    // Internal error codes of "client_internal_error".
    static constexpr int kErrorSocket = 11;
    static constexpr int kErrorPlainLinkRefused = 12;
    static constexpr int kErrorTimeout = 15;

    // A session that delivers to the given dispatcher, which must outlive it.
    static std::shared_ptr<QwShopProtocol> create(MessageModelDispatcher& dispatcher);

    struct Token;
    QwShopProtocol(Token, MessageModelDispatcher& dispatcher);
    ~QwShopProtocol();
    QwShopProtocol(const QwShopProtocol&) = delete;
    QwShopProtocol& operator=(const QwShopProtocol&) = delete;

    // Opens a new connection to "host" or "host:port" (default port 6180) and
    // signs in once it is up, as the user the facts name, with their password,
    // presence, device and tokens. Clears the session id at once. Failures arrive
    // later as internal errors; without TLS, unless plain links are allowed,
    // nothing connects and internal error 12 follows.
    void login(const QString& address, bool useSSL, std::shared_ptr<const SessionFacts> facts);
    // Ends the session: forgets the session id, the user and the facts it signed in with at once and
    // closes the connection, after the lines queued before have been written,
    // without an internal error.
    void disconnect();

    // Writes the envelope as one line (a new message id, or the one given) and answers that id.
    // With a reply time-out, the block waits for the reply under that id before
    // the line leaves. With asyncrecv the next line is awaited with the time-out in
    // seconds: each time it passes, internal error 15 is posted and the wait
    // extended by the total so far (15, 30, 60 s ... after the write).
    QString sendMessageModel(const std::shared_ptr<MessageModel>& model, double timeout, bool asyncrecv,
                             MessageModelDispatcher::ReplyBlock block = {}, int replyTimeoutSeconds = 0,
                             const QString& chosenId = QString());
    // Hands a local "client_internal_error" with this code and text to the dispatcher.
    void postInternalError(int code, const QString& desc);

    // Undoes the server's line encoding: "#xD" stands for a line break (between
    // JSON tokens it becomes a line feed, inside a string the escape \n), and one
    // leading "#" is dropped.
    static QByteArray decodeLine(const QByteArray& line);
    // Reads one received line (framing already removed) as the session reads every line: the server's
    // encoding undone (decodeLine), the line traced when debug lines are kept, and the envelope read
    // (MessageModel::fromLine: in place where the reader takes the line, by Qt otherwise). The
    // benchmark of reading times this same call.
    static std::shared_ptr<MessageModel> readLine(const QByteArray& received);
    // The line as logged: the secrets in it masked, and cut after kTraceLimit
    // characters (a long line would otherwise fill the log and keep its buffers large).
    static constexpr qsizetype kTraceLimit = 4096;
    static QString traceText(const QByteArray& line);
    static QString traceText(const QJsonObject& object);

    // The link's own state. The user is the one signing in, then the one the server confirmed.
    QString username() const;
    QString serverAddr() const;
    QString serverPort() const;
    QString aid() const;
    bool connected() const;
    // The facts the link signs in with; nullptr when no sign-in was asked for since the last disconnect().
    std::shared_ptr<const SessionFacts> signInFacts() const;

    // One operation per message the client sends. Each builds its envelope with
    // the session id and user of this moment; an operation with a block waits
    // for the reply (30 s, 8 s for the transfer groups) and calls the block on
    // the main thread with it, or with nullptr when none came. Chat sends answer
    // the message id they gave the envelope, also when the line is not sent.
    using Block = MessageModelDispatcher::ReplyBlock;

    // Session and presence.
    void sendIn(qint64 s);
    void sendOut();
    void sendClientHeartBeat();
    void sendReconnect();
    // Sends a bare "check_aid"; the argument is not used.
    void sendCheckAid(const QString& aid);
    void sendPushUnread();
    void sendWaiterStatusSwitch(qint64 status);
    void sendSetApnsToken(const QString& apnsToken);
    void sendSetPushApns(bool pushApns);
    void getUserInfo();
    void sendGetWaiterInfo();
    void sendStatus(const QList<StatusUserItem>& users);
    void sendStatusSub(const QList<StatusSubItem>& statusList);
    void sendStatusSub(const QList<StatusSubItem>& statusList, Block block);
    void sendStatusSubForTransfer(const QList<StatusSubItem>& statusList, Block block);

    // Chat messages: "staff_message" to a colleague (isMate), "chat_message" to a customer. The
    // text, picture and link sends take the message id the caller chose, when it gives one.
    QString sendTextChatMessage(const QString& pin, const QString& appId, const QString& content,
                                const QString& style, const std::optional<ChatInfo>& chatinfo, bool isMate,
                                qint64 msgType, const QString& messageId = QString());
    QString sendPictureChatMessage(const QString& pin, const QString& appId, const QString& url,
                                   quint64 width, quint64 height, const QString& thumbnail,
                                   const std::optional<ChatInfo>& chatinfo, bool isMate,
                                   const QString& messageId = QString());
    QString sendLinkChatMessage(const QString& pin, const QString& appId, const QString& url,
                                const QString& title, const QString& desc,
                                const std::optional<ChatInfo>& chatinfo, bool isMate,
                                const QString& messageId = QString());
    QString sendVoiceChatMessage(const QString& pin, const QString& appId, const QString& url,
                                 qint64 duration, const QString& format,
                                 const std::optional<ChatInfo>& chatinfo, bool isMate);
    void sendFileChatMessage(const QString& pin, const QString& appId, const QString& url,
                             const QString& fileType, const QString& md5, qint64 size, const QString& name,
                             const QString& desc, const std::optional<ChatInfo>& chatinfo, bool isMate);
    void sendVideoChatMessage(const QString& pin, const QString& appId, const QString& url,
                              const QString& thumbnail, const std::optional<ChatInfo>& chatinfo, bool isMate);
    void sendShakeChatMessage(const QString& pin, const QString& appId,
                              const std::optional<ChatInfo>& chatinfo, bool isMate);
    void sendLocationChatMessage(const QString& pin, const QString& appId, const QString& locationX,
                                 const QString& locationY, const QString& label,
                                 const std::optional<ChatInfo>& chatinfo, bool isMate);
    QString sendChat(const QString& text, qint64 type, const QString& pin);
    QString sendWebMsg(const QString& text, qint64 pid, qint64 kind, const QString& pin, qint64 duration,
                       const std::optional<ChatInfo>& chatinfo);
    QString sendStsMsg(const QString& pin, const QString& content);
    void sendEvaluateRequest(const QString& pin, const QString& app, const QString& msg);

    // Acknowledgements, history and customer marks.
    void sendMsgReceiveAck(const QList<MsgReadRecvAckItem>& ackList);
    void sendMsgReadAck(const QList<MsgReadRecvAckItem>& ackList);
    void readAllMsg();
    void chat_session_log();
    void GetUserFlag(const QList<CustomerItem>& customers);
    void SetUserFlag(const QString& pin, const QString& app, const JsonNumber& flag, Block block);
    void getCard(const QString& pin, const QString& app);

    // Transfers.
    void sendTransferUser(const QString& webpin, const QString& toserverpin, const QString& fromserverpin,
                          const QString& reason, const QString& appId, qint64 pid);
    void sendTransferToQwServer(const QString& webpin, const QString& toserverpin,
                                const QString& fromserverpin, const QString& reason, const QString& appId,
                                qint64 pid);
    void sendTransferRequestQw();
    void chatTranserMate(const QString& customer, const QString& cappId, const QString& toWaiter,
                         const QString& reason, Block block);
    // Waits for the reply only when a block is given.
    void chatTranserGroup(const QString& customer, const QString& cappId, const JsonNumber& groupId,
                          const QString& reason, Block block);
    void transToGroup(const QString& customer, const QString& appid, const JsonNumber& toGroupId,
                      const QString& reason, Block block);
    void getTransGroup(const QString& customer, const QString& appid, Block block);

    // Organisation, contacts, search and blacklist.
    void sendOrgNew(const JsonNumber& groupId);
    // One page of the group's members (pages of 200, counted from 0).
    void sendOrgNew(const JsonNumber& groupId, int pageNum, Block block);
    void sendSearch(const QString& app, const QString& keyword, const QString& venderId, Block block);
    void getAllBlacklistWithBlock(Block block);
    void sendPushIntoBlacklist(const QString& pin, const QString& app, const QString& nickname, Block block);

    // Settings, profile, filter words and notices.
    void getFilterWithBlock(Block block);
    void sendGetSysSetting(const QString& name, Block block);
    void sendSetSysSetting(const QJsonArray& settings, Block block);
    // The profile holds the one pair only when both key and value are given.
    void setUserInfokey(const QString& key, const QJsonValue& value, Block block);
    void GetNoticeMessage(Block block);
    void GetSysMsgType(const QString& dataVersion, Block block);

private:
    // A new envelope of the type from the session's user with its session id.
    std::shared_ptr<MessageModel> envelope(const QString& type, const QString& toPin = QString(),
                                           const QString& toApp = QString()) const;
    QString send(const std::shared_ptr<MessageModel>& model, std::shared_ptr<SubMessageModel> body = nullptr,
                 const QString& messageId = QString());
    void request(const std::shared_ptr<MessageModel>& model, std::shared_ptr<SubMessageModel> body,
                 Block block, int timeoutSeconds = kReplyTimeoutSeconds);
    QString sendChatMessage(const QString& pin, const QString& appId, const QString& bodyType,
                            std::shared_ptr<RealChatMessage> content, const std::optional<ChatInfo>& chatinfo,
                            bool isMate, const QString& messageId = QString());

    // Socket queue.
    void onConnect();
    void onLine(const QByteArray& line);
    void onFailure(LineSocket::Failure failure, const QString& reason);
    void writeLine(const QString& type, const QString& aid, const QByteArray& line, const QString& trace,
                   double readTimeout);
    void startReadTimer(qint64 intervalMs, qint64 totalMs);
    void readTimedOut(quint64 round);
    // Runs the block on the socket queue (at once when already there) while this object lives.
    void onSocketQueue(std::function<void(QwShopProtocol&)> block);

    MessageModelDispatcher& dispatcher_;
    std::unique_ptr<LineSocket> socket_;

    // Socket queue only.
    Timer readTimer_;
    quint64 readRound_ = 0;
    // "auth" went out on this connection and no "auth_result" with a session id
    // has answered it yet: the one time such a reply is taken.
    bool awaitingAuthResult_ = false;

    mutable QMutex mutex_;
    std::shared_ptr<const SessionFacts> signIn_;
    QString user_;
    QString serverAddr_;
    QString serverPort_;
    QString aid_;
    // The id of a session that disconnect() ended while lines for it were still queued.
    QString closingAid_;
    bool connected_ = false;
};
