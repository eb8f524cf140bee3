/*
 * Gives the rest of the app one object to call for chat work and passes each call on to
 * IncomingChat, OutgoingChat, ChatRequests or ChatMedia, which hold the actual logic. Callers get
 * the object from shared(), which answers a replacement while one is installed and the built-in
 * instance otherwise. The methods here keep no state of their own; arguments go through unchecked,
 * callbacks are moved along, and results come back as the module gave them.
 */
#include "LogicManager/ChatLogic.h"

#include "LogicManager/ChatMedia.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/OutgoingChat.h"

#include <atomic>

namespace {
// Null means the built-in instance is in use. The pointer does not own its object, and being
// atomic it can be swapped while other threads call shared().
std::atomic<ChatLogic*> installed{nullptr};
} // namespace

// The built-in instance is created at the first call, even with a replacement installed, and lives
// until the process ends. The pointer is loaded once into a local: testing and returning separate
// loads could answer null if install(nullptr) came in between.
ChatLogic* ChatLogic::shared() {
    static ChatLogic builtIn;
    ChatLogic* logic = installed.load();
    return logic ? logic : &builtIn;
}

// Passing nullptr brings the built-in instance back. The caller keeps ownership and must keep the
// object alive as long as it is installed or anyone still uses a pointer taken from shared(); the
// one it replaces is not deleted.
void ChatLogic::install(ChatLogic* logic) {
    installed.store(logic);
}

// ---- After sign-in ----

void ChatLogic::getPlugin(bool, std::function<void()> finish) {
    // The unnamed flag has no influence here: both values lead to the same request.
    ChatRequests::getPlugin(std::move(finish));
}

void ChatLogic::SendOrg() {
    ChatRequests::SendOrg();
}

void ChatLogic::updateSendingMsg() {
    OutgoingChat::updateSendingMsg();
}

void ChatLogic::getFilter() {
    ChatRequests::getFilter();
}

void ChatLogic::receiveReplyMsg() {
    ChatRequests::receiveReplyMsg();
}

void ChatLogic::dealNewVersonSysMsgType(const QJsonValue& data, const QString& dataVersion) {
    ChatRequests::dealNewVersonSysMsgType(data, dataVersion);
}

// ---- Incoming chat traffic ----

std::unique_ptr<ChatMessageHandler> ChatLogic::createHandler(const QString& type) {
    // The handler comes back in a unique_ptr, so it belongs to the caller and not to this object.
    return IncomingChat::createHandler(type);
}

void ChatLogic::receiveTextMessage(const QString& text, qint32 mid, const QString& from, const QString& to,
                                   const QString& OwnerPin, const QString& date, bool isMate,
                                   qint64 isTranslate, bool isRemote) {
    IncomingChat::receiveTextMessage(text, mid, from, to, OwnerPin, date, isMate, isTranslate, isRemote);
}

void ChatLogic::receiveTranslateMsg(const QJsonArray& list, const QString& from) {
    IncomingChat::receiveTranslateMsg(list, from);
}

// This acknowledgement goes to OutgoingChat, unlike the calls around it, because it answers a
// message sent from here.
void ChatLogic::recevieMsgAck(qint64 mid, const QString& messageId, const QString& date) {
    OutgoingChat::recevieMsgAck(mid, messageId, date);
}

void ChatLogic::receiveReadMsgAck(const QString& sender, qint64 mid, const QString& app) {
    IncomingChat::receiveReadMsgAck(sender, mid, app);
}

void ChatLogic::dealRemoteMsg(const QJsonObject& message, bool getFlag,
                              const std::optional<QString>& ownerPin) {
    // This object goes along as an argument, so the receiving code can work with the very instance
    // that was called, which may be a replacement, without asking shared() again.
    IncomingChat::dealRemoteMsg(*this, message, getFlag, ownerPin);
}

void ChatLogic::receiveEvaluateSendMsg(const QString& text, const QString& receiveMsg, const QString& to,
                                       const QString& app, const QString& dateTime) {
    IncomingChat::receiveEvaluateSendMsg(text, receiveMsg, to, app, dateTime);
}

void ChatLogic::createTranferOutMessage(const QString& text, const UserDB& sender, const QString& date,
                                        qint64 msgId) {
    IncomingChat::createTranferOutMessage(text, sender, date, msgId);
}

// Although it sends something, the receipt for a received message is handled in IncomingChat.
void ChatLogic::sendMsgReceiveAck(qint64 mid, const QString& sender, const QString& app) {
    IncomingChat::sendMsgReceiveAck(mid, sender, app);
}

void ChatLogic::playReceiveMsgBeen() {
    ChatMedia::playReceiveMsgBeen();
}

// ---- Outgoing chat messages and receipts ----

QString ChatLogic::sendMsgToUser(const QString& text, const std::optional<UserDB>& to, qint64 msgType) {
    return OutgoingChat::sendMsgToUser(text, to, msgType);
}

// The caller supplies the write context, so this belongs inside a store write already under way.
// The row is passed by non-const reference: expect it to be changed on return.
QString ChatLogic::sendMessage(store::WriteContext& context, MessageDB& row) {
    return OutgoingChat::sendMessage(context, row);
}

// Nothing here looks at the kind of the row: the caller must choose between this and reSendImgMsg.
QString ChatLogic::reSendTextMsg(const MessageDB& row) {
    return OutgoingChat::reSendTextMsg(row);
}

QString ChatLogic::sendImageMessage(const QImage& image, const std::optional<UserDB>& to) {
    return OutgoingChat::sendImageMessage(image, to);
}

QString ChatLogic::reSendImgMsg(const MessageDB& row) {
    return OutgoingChat::reSendImgMsg(row);
}

void ChatLogic::sendMsgTimeOut(const QString& envelopeId) {
    OutgoingChat::sendMsgTimeOut(envelopeId);
}

void ChatLogic::clearSendTimer() {
    OutgoingChat::clearSendTimer();
}

void ChatLogic::readMsg(qint64 mid, const QString& sender, const QString& app) {
    OutgoingChat::readMsg(mid, sender, app);
}

void ChatLogic::readAllMsg() {
    OutgoingChat::readAllMsg();
}

void ChatLogic::readAllSystemMsg(const QList<MsgReadRecvAckItem>& items) {
    OutgoingChat::readAllSystemMsg(items);
}

bool ChatLogic::clearUserMessage(const UserDB& user) {
    return OutgoingChat::clearUserMessage(user);
}

void ChatLogic::chat_session_log() {
    OutgoingChat::chat_session_log();
}

void ChatLogic::sendVisitMessage(const QString& text, const UserDB& toUser) {
    OutgoingChat::sendVisitMessage(text, toUser);
}

QString ChatLogic::sendProductLink(const MessageDB& cardRow) {
    return OutgoingChat::sendProductLink(cardRow);
}

void ChatLogic::SetUserFlag(const UserDB& customer, qint64 flag,
                            std::function<void(const std::shared_ptr<MessageModel>& reply)> block) {
    OutgoingChat::SetUserFlag(customer, flag, std::move(block));
}

void ChatLogic::uploadPicture(const QString& tag, const QByteArray& data) {
    OutgoingChat::uploadPicture(tag, data);
}

// The reply document is the business of ChatRequests, not OutgoingChat, for its upload as well as
// for its name below and its download in receiveReplyMsg.
void ChatLogic::uploadReplyMsg(std::function<void(bool uploaded)> done) {
    ChatRequests::uploadReplyMsg(std::move(done));
}

QString ChatLogic::replyDocumentName(const QString& pin) {
    return ChatRequests::replyDocumentName(pin);
}

// ---- Message cards ----

void ChatLogic::createLinkMessage(store::WriteContext& context, MessageDB& row) {
    // Like sendMessage, this needs the context of a store write under way and may change the
    // caller's row.
    IncomingChat::createLinkMessage(context, row);
}

void ChatLogic::getProductInfoWithPid(const QString& pid, const QString& tmpId) {
    IncomingChat::getProductInfoWithPid(pid, tmpId);
}

void ChatLogic::getOrderInfoWithOid(const QString& oid, const QString& customer, const QString& tmpId) {
    IncomingChat::getOrderInfoWithOid(oid, customer, tmpId);
}

void ChatLogic::getLinkInfoWithUrl(const QString& url, const QString& tmpId) {
    IncomingChat::getLinkInfoWithUrl(url, tmpId);
}

// ---- Message media ----

void ChatLogic::DownLoadMessagePic(const MessageDB& row) {
    ChatMedia::DownLoadMessagePic(row);
}

void ChatLogic::DownLoadMessageVoc(const MessageDB& row) {
    ChatMedia::DownLoadMessageVoc(row);
}

void ChatLogic::DownLoadMessageVocSyc(const MessageDB& row, std::function<void(bool written)> done) {
    ChatMedia::DownLoadMessageVocSyc(row, std::move(done));
}

void ChatLogic::playVoice(const QString& path, const QString& msgTmpId) {
    ChatMedia::playVoice(path, msgTmpId);
}

void ChatLogic::stopVoice() {
    ChatMedia::stopVoice();
}

// ---- Feedback ----

void ChatLogic::updatePic(const QImage& picture, std::function<void(std::optional<QString> address)> done) {
    ChatMedia::updatePic(picture, std::move(done));
}

void ChatLogic::sendFeedBack(const QString& text, const QString& phone, const QList<QImage>& pics,
                             std::function<void(bool accepted)> done) {
    ChatMedia::sendFeedBack(text, phone, pics, std::move(done));
}

// ---- Notices and the blacklist ----

void ChatLogic::getMessageFromHttp(const QJsonValue&) {}

void ChatLogic::receiveSingleNotice(const QString& title, const QString& content, const QString& date,
                                    qint64 noticeType, qint64 messageId, const QString& withPin) {
    // The three notice methods all end in fileNotice, so a change there reaches every kind of
    // notice. They differ only in which argument supplies the type.
    IncomingChat::fileNotice(*this, title, content, date, noticeType, messageId, withPin);
}

void ChatLogic::receiveOrderNotice(const QString& title, const QString& content, const QString& date,
                                   qint64 type, qint64 messageId, const QString& withPin) {
    IncomingChat::fileNotice(*this, title, content, date, type, messageId, withPin);
}

void ChatLogic::receiveUnifiedNotice(const QString& title, const QString& content, const QString& date,
                                     qint64, qint64, qint64 nType, qint64 messageId, const QString& withPin) {
    // Of the three numbers after the date only the last, nType, is used; the two unnamed ones are
    // dropped. Numbers 5, 6, 7, 8 file a notice of type 7 with message id 8. All four share one
    // type, so the compiler will not notice a swapped order.
    IncomingChat::fileNotice(*this, title, content, date, nType, messageId, withPin);
}

void ChatLogic::receiveBlackList(const QJsonArray& list) {
    ChatRequests::receiveBlackList(list);
}
