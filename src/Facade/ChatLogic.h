#pragma once

#include "LogicManager/ChatMessageHandler.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class MessageDB;
class MessageModel;
class MsgReadRecvAckItem;
class UserDB;

namespace store {
class WriteContext;
} // namespace store

// The chat half of the facade, for the app shell, the screens made by name and the tests that stand in
// for them. A front door that holds nothing: each operation hands the call to the current session's
// IncomingChat, OutgoingChat, ChatMedia or ChatRequests, and between sessions does nothing and answers
// the empty value. The session side never calls it: a handler is registered bound to its session and
// hands what it received to that session's parts.
//
// The steps after sign-in are called on the main thread; the incoming-traffic operations on the socket
// queue, as the parts they reach run them, except `createTranferOutMessage`, which runs on the main
// thread.
class ChatLogic {
public:
    // ---- After sign-in ----

    // Fetches the work-centre plugin list and merges it into the store; finish (may be empty) follows.
    void getPlugin(bool flag, std::function<void()> finish);
    // Requests the organisation tree ("org_new" for group 1); the "org_new" handler stores the reply.
    void SendOrg();
    // Every stored message still sending becomes failed.
    void updateSendingMsg();
    // Requests the filter words and keeps them as the facade's filter words.
    void getFilter();
    // Downloads the agent's automatic-reply document into the store, if the
    // agent is still signed in when it arrives; a failure leaves the rows alone.
    void receiveReplyMsg();
    // Stores a new notice-type table (the "data" list of the reply) and its version.
    void dealNewVersonSysMsgType(const QJsonValue& data, const QString& dataVersion);

    // ---- Incoming chat traffic ----

    // The handler for a content kind, or nullptr for a kind the chat logic does not know.
    std::unique_ptr<ChatMessageHandler> createHandler(const QString& type);
    // The older text forms ("chat", "send_sts_msg"); they are not stored.
    void receiveTextMessage(const QString& text, qint32 mid, const QString& from, const QString& to,
                            const QString& OwnerPin, const QString& date, bool isMate, qint64 isTranslate,
                            bool isRemote);
    // History handed over with a transferred customer; it is not stored.
    void receiveTranslateMsg(const QJsonArray& list, const QString& from);
    // The server has our sent message: its server number and time.
    void recevieMsgAck(qint64 mid, const QString& messageId, const QString& date);
    // The partner has read our messages up to mid.
    void receiveReadMsgAck(const QString& sender, qint64 mid, const QString& app);
    // One message of the remote session list, stored like a live one marked remote.
    void dealRemoteMsg(const QJsonObject& message, bool getFlag, const std::optional<QString>& ownerPin);
    void receiveEvaluateSendMsg(const QString& text, const QString& receiveMsg, const QString& to,
                                const QString& app, const QString& dateTime);
    void createTranferOutMessage(const QString& text, const UserDB& sender, const QString& date,
                                 qint64 msgId);
    // Sends one "msg_receive_ack" for the message.
    void sendMsgReceiveAck(qint64 mid, const QString& sender, const QString& app);
    // Rings the new-message alert when the settings allow it.
    void playReceiveMsgBeen();

    // ---- Outgoing chat messages and receipts ----

    // Stores the filtered text as the agent's message to the partner and sends
    // it. msgType: 1 written by the agent, 2 first-contact reply, 3 away reply.
    // The sends below answer the row's client id once handed over (the id its
    // line carries), empty when nothing was stored or sent.
    QString sendMsgToUser(const QString& text, const std::optional<UserDB>& to, qint64 msgType);
    // Marks the row sending under a new envelope id, which becomes its client id;
    // the line leaves, and its 15 s time-out starts, once the save commits (never
    // when it fails), so the "ack" always finds the row.
    QString sendMessage(store::WriteContext& context, MessageDB& row);
    // Sends a failed text row again under a new envelope id.
    QString reSendTextMsg(const MessageDB& row);
    // Stores the picture as a JPEG, uploads it and then sends it as an "image" body.
    // Answers the row's upload tag: the upload's end hands the row over under a new id.
    QString sendImageMessage(const QImage& image, const std::optional<UserDB>& to);
    // Sends a failed picture row again: uploads it when it has no address yet,
    // else sends it as an "image" body at once. Answers the upload tag or the new id.
    QString reSendImgMsg(const MessageDB& row);
    // The row still sending under that envelope id becomes failed. Main thread.
    void sendMsgTimeOut(const QString& envelopeId);
    // Cancels every pending send time-out. Main thread.
    void clearSendTimer();
    // Sends one read receipt; number 0 or an empty pin sends nothing.
    void readMsg(qint64 mid, const QString& sender, const QString& app);
    // Marks every conversation read, here and on the server; false when that failed or no session runs.
    bool readAllMsg();
    // Sends the items unchanged as one read receipt (the notice centre builds them).
    void readAllSystemMsg(const QList<MsgReadRecvAckItem>& items);
    // Deletes the partner's messages and resets its conversation (unread 0, no
    // last message; the session row stays). False when nothing was deleted: no
    // store, the partner is not stored, or the save failed.
    [[nodiscard]] bool clearUserMessage(const UserDB& user);
    // Asks for the recent session log ("chat_session_log").
    void chat_session_log();
    // Invites the customer to evaluate the service; the server's confirmation is stored.
    void sendVisitMessage(const QString& text, const UserDB& toUser);
    // Sends the address of the card row's recommended product to its partner as a text. Main thread.
    QString sendProductLink(const MessageDB& cardRow);
    // Changes the customer's flag ("set_customer_starred_flag").
    void SetUserFlag(const UserDB& customer, qint64 flag,
                     std::function<void(const std::shared_ptr<MessageModel>& reply)> block);
    // Uploads a picture row's JPEG under its client id and sends the row once
    // the address is known; the row fails when the upload fails.
    void uploadPicture(const QString& tag, const QByteArray& data);

    // Uploads the three automatic replies as the agent's document:
    // done(true) once stored, done(false) when the upload failed.
    void uploadReplyMsg(std::function<void(bool uploaded)> done);
    // The document's object name: the same for every spelling of the pin.
    static QString replyDocumentName(const QString& pin);

    // ---- Message cards ----

    // A row whose text holds a goods-page address gets an empty goods-link card,
    // filled once the link service answers.
    void createLinkMessage(store::WriteContext& context, MessageDB& row);
    // Fill the card of the row with that client id from the goods, order or
    // link service; the row keeps its client id.
    void getProductInfoWithPid(const QString& pid, const QString& tmpId);
    void getOrderInfoWithOid(const QString& oid, const QString& customer, const QString& tmpId);
    void getLinkInfoWithUrl(const QString& url, const QString& tmpId);

    // ---- Message media ----

    // Starts the download of a stored picture or voice clip into the agent's
    // media folder, named after the row's client id; a file already there or an
    // address already downloading starts nothing.
    void DownLoadMessagePic(const MessageDB& row);
    void DownLoadMessageVoc(const MessageDB& row);
    // Downloads the voice row's clip before it is played: done(true) once the
    // file is written, done(false) on failure, sign-out or after 60 s. Main thread;
    // the caller keeps running its event loop meanwhile.
    void DownLoadMessageVocSyc(const MessageDB& row, std::function<void(bool written)> done);
    // Plays the WAV file of the voice row with that client id, counting its
    // played seconds on the row once a second; tapping the playing clip stops it. Main thread.
    void playVoice(const QString& path, const QString& msgTmpId);
    // Stops the clip playing, if any. Main thread.
    void stopVoice();

    // ---- Feedback ----

    // Uploads the picture as a JPEG: done(address) once it is stored, done(nullopt)
    // on failure or after 60 s. Main thread; done runs on the main thread.
    void updatePic(const QImage& picture, std::function<void(std::optional<QString> address)> done);
    // Uploads the pictures one after the other, then sends the feedback with
    // their addresses: done(true) once the service accepted it; done(false) when a
    // picture fails (nothing is sent), the service refuses, or after 60 s of
    // waiting for it. Main thread; done runs on the main thread.
    void sendFeedBack(const QString& text, const QString& phone, const QList<QImage>& pics,
                      std::function<void(bool accepted)> done);

    // ---- Notices and the blacklist ----

    void getMessageFromHttp(const QJsonValue& notices);
    // Store the notice under its notice type, acknowledge it once stored and
    // ring the alert when its group asks for it.
    void receiveSingleNotice(const QString& title, const QString& content, const QString& date,
                             qint64 noticeType, qint64 messageId, const QString& withPin);
    void receiveOrderNotice(const QString& title, const QString& content, const QString& date, qint64 type,
                            qint64 messageId, const QString& withPin);
    void receiveUnifiedNotice(const QString& title, const QString& content, const QString& date,
                              qint64 noticeType, qint64 sourceType, qint64 nType, qint64 messageId,
                              const QString& withPin);
    // Replaces the stored blacklist by the list's objects ("pin", "nick"): one
    // row per entry under the application id "black", marked isBlack.
    void receiveBlackList(const QJsonArray& list);

    // The one door, for the whole process.
    static ChatLogic* shared();
};
