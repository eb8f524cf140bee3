/*
 * Passes chat calls from the outside to the part of the signed-in session that does the work, and
 * passes that part's answer back. Nearly every method wraps its call in a lambda and gives it to
 * `forward`, which looks up the current session and runs the lambda on it at once, on the caller's
 * thread. No session is remembered from one call to the next, so two calls in a row can reach
 * different sessions if a sign-out and sign-in fall between them. Thread rules are not enforced
 * here: a call must already be on the thread its part expects.
 */
#include "Facade/ChatLogic.h"

#include "Facade/CurrentSession.h"
#include "LogicManager/ChatMedia.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/Session.h"

#include <type_traits>

namespace {
// The built-in operations are done by the current session's parts; between sessions there is
// nothing to do them with, and they answer the empty value.
template <class F> auto forward(F f) {
    using Result = std::invoke_result_t<F, Session&>;
    // The shared pointer is held for the whole call, so the session object outlives `f` even if
    // another thread ends the session meanwhile. Fetching a bare reference instead would lose
    // that.
    if (const std::shared_ptr<Session> session = CurrentSession::current()) {
        // Runs `f` before returning, which is why the lambdas below may capture their method's
        // parameters by reference. A lambda that is stored or posted for later would be left with
        // dangling references. For a void operation this returns a void expression, which C++
        // allows.
        return f(*session);
    }
    // Value-initialised, so the answer is definite: a null QString, false, or a null unique_ptr;
    // for void it is simply nothing. Both returns must deduce the same type, so an operation's
    // result has to be void or default-constructible.
    return Result();
}
} // namespace

// A function-local static is built on first use, and C++ guarantees that this happens once even
// when the main thread and the socket queue arrive together. The pointer stays owned here; callers
// must not delete it.
ChatLogic* ChatLogic::shared() {
    static ChatLogic door;
    return &door;
}

// ---- After sign-in ----

void ChatLogic::getPlugin(bool, std::function<void()> finish) {
    // Moving `finish` out of the parameter is fine because the lambda runs at most once. Between
    // sessions it does not run at all, so `finish` is dropped without being called; the same holds
    // for every method here that takes a callback. The flag has no influence on the call.
    forward([&](Session& session) { session.requests().getPlugin(std::move(finish)); });
}

void ChatLogic::SendOrg() {
    forward([&](Session& session) { session.requests().SendOrg(); });
}

void ChatLogic::updateSendingMsg() {
    forward([&](Session& session) { session.outgoing().updateSendingMsg(); });
}

void ChatLogic::getFilter() {
    forward([&](Session& session) { session.requests().getFilter(); });
}

void ChatLogic::receiveReplyMsg() {
    forward([&](Session& session) { session.requests().receiveReplyMsg(); });
}

void ChatLogic::dealNewVersonSysMsgType(const QJsonValue& data, const QString& dataVersion) {
    forward([&](Session& session) { session.requests().dealNewVersonSysMsgType(data, dataVersion); });
}

// ---- Incoming chat traffic ----

std::unique_ptr<ChatMessageHandler> ChatLogic::createHandler(const QString& type) {
    // Ownership of the handler passes to the caller. A null result has two possible causes, an
    // unknown kind or no current session, and the caller cannot tell them apart.
    return forward([&](Session& session) { return session.incoming().createHandler(type); });
}

void ChatLogic::receiveTextMessage(const QString& text, qint32 mid, const QString& from, const QString& to,
                                   const QString& OwnerPin, const QString& date, bool isMate,
                                   qint64 isTranslate, bool isRemote) {
    forward([&](Session& session) {
        session.incoming().receiveTextMessage(text, mid, from, to, OwnerPin, date, isMate, isTranslate,
                                              isRemote);
    });
}

void ChatLogic::receiveTranslateMsg(const QJsonArray& list, const QString& from) {
    forward([&](Session& session) { session.incoming().receiveTranslateMsg(list, from); });
}

void ChatLogic::recevieMsgAck(qint64 mid, const QString& messageId, const QString& date) {
    // Goes to the outgoing part although it arrives from the server: it completes a row that
    // `sendMessage` marked as sending. The partner's read receipt below goes to the incoming part
    // instead.
    forward([&](Session& session) { session.outgoing().recevieMsgAck(mid, messageId, date); });
}

void ChatLogic::receiveReadMsgAck(const QString& sender, qint64 mid, const QString& app) {
    forward([&](Session& session) { session.incoming().receiveReadMsgAck(sender, mid, app); });
}

void ChatLogic::dealRemoteMsg(const QJsonObject& message, bool getFlag,
                              const std::optional<QString>& ownerPin) {
    forward([&](Session& session) { session.incoming().dealRemoteMsg(message, getFlag, ownerPin); });
}

void ChatLogic::receiveEvaluateSendMsg(const QString& text, const QString& receiveMsg, const QString& to,
                                       const QString& app, const QString& dateTime) {
    forward([&](Session& session) {
        session.incoming().receiveEvaluateSendMsg(text, receiveMsg, to, app, dateTime);
    });
}

void ChatLogic::createTranferOutMessage(const QString& text, const UserDB& sender, const QString& date,
                                        qint64 msgId) {
    forward([&](Session& session) { session.incoming().createTranferOutMessage(text, sender, date, msgId); });
}

void ChatLogic::sendMsgReceiveAck(qint64 mid, const QString& sender, const QString& app) {
    forward([&](Session& session) { session.incoming().sendMsgReceiveAck(mid, sender, app); });
}

void ChatLogic::playReceiveMsgBeen() {
    forward([&](Session& session) { session.media().playReceiveMsgBeen(); });
}

// ---- Outgoing chat messages and receipts ----

QString ChatLogic::sendMsgToUser(const QString& text, const std::optional<UserDB>& to, qint64 msgType) {
    // An empty `to` is passed on as it is; no default partner is filled in here. An empty answer
    // between sessions reads the same as a message that was not stored or sent.
    return forward([&](Session& session) { return session.outgoing().sendMsgToUser(text, to, msgType); });
}

QString ChatLogic::sendMessage(store::WriteContext& context, MessageDB& row) {
    // `row` and `context` go through by reference, so the caller's own row carries the new
    // envelope id afterwards. Between sessions both stay untouched and the answer is empty.
    return forward([&](Session& session) { return session.outgoing().sendMessage(context, row); });
}

QString ChatLogic::reSendTextMsg(const MessageDB& row) {
    return forward([&](Session& session) { return session.outgoing().reSendTextMsg(row); });
}

QString ChatLogic::sendImageMessage(const QImage& image, const std::optional<UserDB>& to) {
    return forward([&](Session& session) { return session.outgoing().sendImageMessage(image, to); });
}

QString ChatLogic::reSendImgMsg(const MessageDB& row) {
    return forward([&](Session& session) { return session.outgoing().reSendImgMsg(row); });
}

void ChatLogic::sendMsgTimeOut(const QString& envelopeId) {
    forward([&](Session& session) { session.outgoing().sendMsgTimeOut(envelopeId); });
}

void ChatLogic::clearSendTimer() {
    // Once its time-out is cancelled, a row still sending is no longer turned to failed by it;
    // `updateSendingMsg` is the step that fails such rows.
    forward([&](Session& session) { session.outgoing().clearSendTimer(); });
}

void ChatLogic::readMsg(qint64 mid, const QString& sender, const QString& app) {
    forward([&](Session& session) { session.outgoing().readMsg(mid, sender, app); });
}

bool ChatLogic::readAllMsg() {
    return forward([&](Session& session) { return session.outgoing().readAllMsg(); });
}

void ChatLogic::readAllSystemMsg(const QList<MsgReadRecvAckItem>& items) {
    forward([&](Session& session) { session.outgoing().readAllSystemMsg(items); });
}

bool ChatLogic::clearUserMessage(const UserDB& user) {
    return forward([&](Session& session) { return session.outgoing().clearUserMessage(user); });
}

void ChatLogic::chat_session_log() {
    forward([&](Session& session) { session.outgoing().chat_session_log(); });
}

void ChatLogic::sendVisitMessage(const QString& text, const UserDB& toUser) {
    forward([&](Session& session) { session.outgoing().sendVisitMessage(text, toUser); });
}

QString ChatLogic::sendProductLink(const MessageDB& cardRow) {
    return forward([&](Session& session) { return session.outgoing().sendProductLink(cardRow); });
}

void ChatLogic::SetUserFlag(const UserDB& customer, qint64 flag,
                            std::function<void(const std::shared_ptr<MessageModel>& reply)> block) {
    forward([&](Session& session) { session.outgoing().SetUserFlag(customer, flag, std::move(block)); });
}

void ChatLogic::uploadPicture(const QString& tag, const QByteArray& data) {
    forward([&](Session& session) { session.outgoing().uploadPicture(tag, data); });
}

void ChatLogic::uploadReplyMsg(std::function<void(bool uploaded)> done) {
    forward([&](Session& session) { session.requests().uploadReplyMsg(std::move(done)); });
}

QString ChatLogic::replyDocumentName(const QString& pin) {
    // Needs no session, so it bypasses `forward` and gives the name even when nobody is signed in.
    return ChatRequests::replyDocumentName(pin);
}

// ---- Message cards ----

void ChatLogic::createLinkMessage(store::WriteContext& context, MessageDB& row) {
    forward([&](Session& session) { session.incoming().createLinkMessage(context, row); });
}

void ChatLogic::getProductInfoWithPid(const QString& pid, const QString& tmpId) {
    // The service answers later, so the row is named by its client id rather than passed as an
    // object, unlike in `createLinkMessage`, which works on the row within the caller's write
    // context.
    forward([&](Session& session) { session.incoming().getProductInfoWithPid(pid, tmpId); });
}

void ChatLogic::getOrderInfoWithOid(const QString& oid, const QString& customer, const QString& tmpId) {
    forward([&](Session& session) { session.incoming().getOrderInfoWithOid(oid, customer, tmpId); });
}

void ChatLogic::getLinkInfoWithUrl(const QString& url, const QString& tmpId) {
    forward([&](Session& session) { session.incoming().getLinkInfoWithUrl(url, tmpId); });
}

// ---- Message media ----

void ChatLogic::DownLoadMessagePic(const MessageDB& row) {
    forward([&](Session& session) { session.media().DownLoadMessagePic(row); });
}

void ChatLogic::DownLoadMessageVoc(const MessageDB& row) {
    forward([&](Session& session) { session.media().DownLoadMessageVoc(row); });
}

void ChatLogic::DownLoadMessageVocSyc(const MessageDB& row, std::function<void(bool written)> done) {
    forward([&](Session& session) { session.media().DownLoadMessageVocSyc(row, std::move(done)); });
}

void ChatLogic::playVoice(const QString& path, const QString& msgTmpId) {
    forward([&](Session& session) { session.media().playVoice(path, msgTmpId); });
}

void ChatLogic::stopVoice() {
    forward([&](Session& session) { session.media().stopVoice(); });
}

// ---- Feedback ----

void ChatLogic::updatePic(const QImage& picture, std::function<void(std::optional<QString> address)> done) {
    forward([&](Session& session) { session.media().updatePic(picture, std::move(done)); });
}

void ChatLogic::sendFeedBack(const QString& text, const QString& phone, const QList<QImage>& pics,
                             std::function<void(bool accepted)> done) {
    // Takes the pictures themselves, not addresses: callers need not run `updatePic` on them
    // first.
    forward([&](Session& session) { session.media().sendFeedBack(text, phone, pics, std::move(done)); });
}

// ---- Notices and the blacklist ----

void ChatLogic::getMessageFromHttp(const QJsonValue&) {}

void ChatLogic::receiveSingleNotice(const QString& title, const QString& content, const QString& date,
                                    qint64 noticeType, qint64 messageId, const QString& withPin) {
    forward([&](Session& session) {
        // The three notice forms share `fileNotice` and differ only in which argument supplies the
        // type. Type and message number are both qint64 and adjacent, so swapping them would still
        // compile.
        session.incoming().fileNotice(title, content, date, noticeType, messageId, withPin);
    });
}

void ChatLogic::receiveOrderNotice(const QString& title, const QString& content, const QString& date,
                                   qint64 type, qint64 messageId, const QString& withPin) {
    forward([&](Session& session) {
        session.incoming().fileNotice(title, content, date, type, messageId, withPin);
    });
}

void ChatLogic::receiveUnifiedNotice(const QString& title, const QString& content, const QString& date,
                                     qint64, qint64, qint64 nType, qint64 messageId, const QString& withPin) {
    forward([&](Session& session) {
        // Of the three leading numbers only the third is used. A call with 1, 2, 3 and message
        // number 40 files message 40 under type 3; the 1 and the 2 are ignored.
        session.incoming().fileNotice(title, content, date, nType, messageId, withPin);
    });
}

void ChatLogic::receiveBlackList(const QJsonArray& list) {
    forward([&](Session& session) { session.requests().receiveBlackList(list); });
}
