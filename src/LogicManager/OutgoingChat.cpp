/*
 * Stores what the agent sends as message rows and hands a row to the protocol once its save is
 * committed. Text goes straight through sendMessage; a picture is encoded, written to disk, stored
 * and uploaded first, and sendMessage runs when the upload ends. The row's msgTmpId ties the later
 * steps together: upload reports, acknowledgements and time-outs look the row up by it. sendState
 * moves from 1 (sending) to 0 (acknowledged) or 2 (failed). Read receipts and clearing a
 * conversation work on the same store, and callbacks that run later hold the session weakly and
 * drop their work once it has ended.
 */
#include "LogicManager/OutgoingChat.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/Session.h"
#include "Utility/NSDate_Extensions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/SessionScope.h"
#include "platform/log/Log.h"
#include "platform/store/PrivateFiles.h"
#include "platform/store/Store.h"
#include "protocol/JsonNumber.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/QwShopProtocolUtils.h"
#include "protocol/ReceiptBodies.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QMap>

namespace {

// Counted from the hand-over to the protocol, not from the moment the row was stored, so the time
// a picture spends uploading is not part of it.
constexpr qint64 kSendTimeOutMs = 15000;

// Gives a new row an id before it is sent. For text, sendMessage replaces it within the same
// write; for a picture it serves as the upload tag until the upload ends.
QString newClientId() {
    return QwShopProtocolUtils::createUUID();
}

// Runs inside the caller's write: it goes from the row to the partner it belongs to and on to that
// partner's conversation row. When either is missing there is nothing to refresh and the write
// goes on.
void refreshSession(store::WriteContext& w, const MessageDB& row) {
    if (auto partner = w.get(row.showOwner)) {
        if (auto session = partner->lastMessageRecord(w)) {
            session->updateUI(w);
        }
    }
}

// After a send whose save failed: the row, when it exists, shows failed instead of sending.
void markFailed(store::Store& store, store::ObjectId rowId) {
    // A second write of its own, because the one before it did not save. The row is looked up
    // again by id, so a row that no longer exists is passed over.
    const bool saved = store.write([&](store::WriteContext& w) {
        if (auto row = w.get<MessageDB>(rowId)) {
            // 2 is failed. The conversation row is refreshed in the same write, so the message and
            // the conversation list change together.
            w.set(*row, &MessageDB::sendState, std::optional<qint64>(2));
            refreshSession(w, *row);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: message row %1 could not be marked failed").arg(rowId));
    }
}

} // namespace

OutgoingChat::~OutgoingChat() {
    clearSendTimer();
}

// The work is packed into a lambda because sendMsgTimers_ may be touched on the main thread only,
// while the caller may be on another. It holds the session weakly, but the clock by reference, so
// the clock has to outlive it.
void OutgoingChat::dealTimeOutMsg(const QString& envelopeId) {
    auto start = [session = session_.weak_from_this(), envelopeId, &clock = clock_] {
        const std::shared_ptr<Session> running = session.lock();
        if (!running || running->ended()) {
            return;
        }
        // The callback needs its own timer id to leave the map, but schedule returns that id only
        // after the callback has been built. The shared holder is filled afterwards and read when
        // the timer fires.
        auto holder = std::make_shared<Clock::TimerId>(0);
        *holder = clock.schedule(kSendTimeOutMs, [session, scope = running->scope(), envelopeId, holder] {
            // A session destroyed cancelled its time-outs; one that
            // ended has no store to mark, and one whose agent's work
            // ended would mark a row of the agent after him.
            const std::shared_ptr<Session> owner = session.lock();
            if (!owner) {
                return;
            }
            // Removed before the checks below, so a timer that has fired leaves the map even when
            // its row is no longer to be marked.
            owner->outgoing().sendMsgTimers_.remove(*holder);
            if (!owner->ended() && (!scope || !scope->ended())) {
                owner->outgoing().sendMsgTimeOut(envelopeId);
            }
        });
        running->outgoing().sendMsgTimers_.insert(*holder, envelopeId);
    };
    // The timer starts at the hand-over: at once on the main thread, else as soon as it runs.
    if (dispatch::isMainThread()) {
        start();
    } else {
        dispatch::runOnMain(start);
    }
}

// Filters the text, stores it as a row of this partner and lets sendMessage arrange the hand-over.
// The result is the envelope id, or empty when there is no recipient, no store, or the save fails.
QString OutgoingChat::sendMsgToUser(const QString& text, const std::optional<UserDB>& to, qint64 msgType) {
    Log::info(QStringLiteral("send text:%1").arg(text));
    if (!to || to->id == 0) {
        Log::info(QStringLiteral("Not get user"));
        return QString();
    }
    // The filtered text is both stored and sent. Words are replaced one after the other: with the
    // word "abc", "xabcy" becomes "x*****y", and a later word is searched for in that result.
    QString filtered = text;
    for (const QString& word : session_.filterWords()) {
        // An empty word would match everywhere.
        if (!word.isEmpty()) {
            filtered.replace(word, QStringLiteral("*****"));
        }
    }
    auto store = session_.store();
    if (!store) {
        Log::info(QStringLiteral("no store open, message not sent"));
        return QString();
    }
    // Filled inside the write. If the partner or the agent is missing, the write still saves but
    // this stays empty, so the caller sees that nothing was sent.
    QString clientId;
    const bool saved = store->write([&](store::WriteContext& w) {
        // The partner and the agent are read again in this write, because the UserDB passed in may
        // be older than what the store holds now.
        auto partner = w.get<UserDB>(to->id);
        auto me = session_.me(w);
        if (!partner || !me) {
            Log::info(QStringLiteral("Not get user"));
            return;
        }
        MessageDB row;
        row.sender = store::refTo(*me);
        row.toUser = store::refTo(*partner);
        row.showOwner = store::refTo(*partner);
        row.msgDate = clock_.now();
        row.msgContent = filtered;
        row.readed = true;
        row.msgTmpId = newClientId();
        row.msgType = msgType;
        // 0 means the server has not numbered the message yet; recevieMsgAck puts its id here.
        row.msgIdLL = 0;
        row.setKind(MessageKind::Text);
        // The row is attached to the conversation before sendMessage, which then writes the
        // envelope id and the sending state into it.
        session_.attachMessage(w, *partner, row, false, false);
        clientId = sendMessage(w, row);
        session_.incoming().createLinkMessage(w, row);
    });
    if (!saved) {
        Log::info(QStringLiteral("error: text not stored, not sent"));
        return QString();
    }
    return clientId;
}

// Has to be called inside a write. It gives the row its envelope id, marks it as sending and
// queues the hand-over for after the commit, so nothing has left yet when it returns. New text,
// resends and finished uploads all pass through here.
QString OutgoingChat::sendMessage(store::WriteContext& w, MessageDB& row) {
    auto partner = w.get(row.toUser);
    if (!partner) {
        Log::info(QStringLiteral("Not get user"));
        return QString();
    }
    // The id is chosen first and the row written with it: the "ack" finds the row by this id,
    // and the line leaves only once the row is committed.
    const QString envelopeId = QwShopProtocolUtils::createUUID();
    // A resend gets a fresh id too. An acknowledgement or time-out still under way for the earlier
    // id then finds no row and cannot change the state of the new attempt.
    w.set(row, &MessageDB::msgTmpId, std::optional<QString>(envelopeId));
    // 1 is sending. sendMsgTimeOut fails a row only while it still has this value.
    w.set(row, &MessageDB::sendState, std::optional<qint64>(1));
    if (auto session = partner->lastMessageRecord(w)) {
        if (row.msgType.value_or(1) == 1) {
            session->unReadCount = 0; // answering clears the unread count; automatic replies do not
        }
        session->isDraft = false;
        w.update(*session);
    }
    // The row and the partner's fields are captured by value, because the hand-over runs after
    // this write is over and must not read through its context.
    w.afterCommit([session = session_.weak_from_this(), envelopeId, row,
                   pin = partner->rawPin.value_or(QString()), app = partner->appID.value_or(QString()),
                   isMate = partner->isMate()] {
        // A row of a session that ended does not go out on the link of the one after it.
        const std::shared_ptr<Session> running = session.lock();
        if (!running || running->ended()) {
            return;
        }
        QwShopProtocol& protocol = running->protocol();
        // The kind picks the body. Picture bodies carry the uploaded address and the size, with 0
        // for a missing width or height; link and text bodies both carry msgContent.
        switch (resendRoute(row.kind())) {
        case Resend::Picture:
            protocol.sendPictureChatMessage(
                pin, app, row.mediaUrl.value_or(QString()), quint64(row.picWidth.value_or(0)),
                quint64(row.picHeight.value_or(0)), QString(), std::nullopt, isMate, envelopeId);
            break;
        case Resend::Link:
            protocol.sendLinkChatMessage(pin, app, row.msgContent.value_or(QString()), QString(), QString(),
                                         std::nullopt, isMate, envelopeId);
            break;
        case Resend::Text:
        case Resend::Never: // never handed over again; a new row is text or a picture
            protocol.sendTextChatMessage(pin, app, row.msgContent.value_or(QString()), QString(),
                                         std::nullopt, isMate, row.msgType.value_or(1), envelopeId);
            break;
        }
        // The time-out starts after the protocol has been given the message, under the same id the
        // acknowledgement will name.
        running->outgoing().dealTimeOutMsg(envelopeId);
    });
    // Returned before the commit, so a caller whose write then fails has to discard it, as
    // sendMsgToUser and reSendTextMsg do by returning an empty string.
    return envelopeId;
}

// There is no default label, so a compiler that warns about incomplete switches can point out a
// kind added later but not placed here.
OutgoingChat::Resend OutgoingChat::resendRoute(MessageKind kind) {
    switch (kind) {
    case MessageKind::Text:
        return Resend::Text;
    case MessageKind::Picture:
        return Resend::Picture;
    case MessageKind::Link:
        return Resend::Link;
    case MessageKind::Voice:
    case MessageKind::File:
    case MessageKind::Video:
    case MessageKind::Location:
    case MessageKind::Shake:
    case MessageKind::Ack:
    case MessageKind::GoodsCard:
    case MessageKind::OrderCard:
    case MessageKind::TransferTip:
        return Resend::Never;
    }
    // Reached by a value that none of the cases names; such a row is not sent again.
    return Resend::Never;
}

// Sends a stored row again in place, without adding a second one. Links come this way as well as
// text, and so do pictures that already have their address, because sendMessage picks the body by
// kind.
QString OutgoingChat::reSendTextMsg(const MessageDB& row) {
    Log::info(QStringLiteral("重新发送消息:%1").arg(row.msgContent.value_or(QString())));
    if (resendRoute(row.kind()) == Resend::Never) {
        Log::info(QStringLiteral("a row of this kind is not sent again"));
        return QString();
    }
    auto store = session_.store();
    if (!store) {
        return QString();
    }
    QString clientId;
    const bool saved = store->write([&](store::WriteContext& w) {
        // The stored row is used rather than the caller's copy. If it has been deleted, the write
        // changes nothing and the result stays empty.
        if (auto stored = w.get<MessageDB>(row.id)) {
            clientId = sendMessage(w, *stored);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: message row %1 not saved, not sent again").arg(row.id));
        // The failed save also dropped the hand-over that was waiting for its commit, so the row
        // is marked failed and the agent can try again.
        markFailed(*store, row.id);
        return QString();
    }
    return clientId;
}

// Works in a fixed order: encode, write the file, store the row, start the upload. Each step needs
// the one before it, and a failure ends the send with an empty result. What it returns is the
// upload tag, not the envelope id the message later goes out under.
QString OutgoingChat::sendImageMessage(const QImage& image, const std::optional<UserDB>& to) {
    Log::info(QStringLiteral("发送图片:%1").arg(to ? to->rawPin.value_or(QString()) : QString()));
    auto store = session_.store();
    if (!to || to->id == 0 || !store) {
        Log::info(QStringLiteral("Not get user"));
        return QString();
    }
    QByteArray data;
    // Encoded into memory because the same bytes are written to the file and then uploaded. The
    // null check comes before the save, and 60 is the JPEG quality.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "JPEG", 60)) {
        Log::info(QStringLiteral("图片编码失败"));
        return QString();
    }
    session_.createPath();
    const QString path = session_.getGuidJpgFilePath();
    if (!store::writePrivateFile(path, data)) {
        Log::info(QStringLiteral("图片写入失败:%1").arg(path));
        return QString();
    }
    // Declared outside the write because its id and tag are needed after the commit.
    MessageDB row;
    const bool saved = store->write([&](store::WriteContext& w) {
        auto partner = w.get<UserDB>(to->id);
        auto me = session_.me(w);
        if (!partner || !me) {
            return;
        }
        row.isPicture = true;
        row.setKind(MessageKind::Picture);
        row.filePath = path;
        row.msgDate = clock_.now();
        row.sender = store::refTo(*me);
        row.toUser = store::refTo(*partner);
        row.showOwner = store::refTo(*partner);
        row.readed = true;
        // The row counts as sending from the start of the upload, before there is an envelope id
        // or a time-out for it.
        row.sendState = 1;
        row.msgType = 1;
        row.msgIdLL = 0;
        row.msgTmpId = newClientId();
        row.picWidth = image.width();
        row.picHeight = image.height();
        session_.attachMessage(w, *partner, row, false, false);
        if (auto session = partner->lastMessageRecord(w)) {
            w.set(*session, &LastMessageDB::unReadCount, std::optional<qint64>(0));
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: picture not stored, not sent"));
        // No row was saved that could refer to the file, so it is removed again.
        QFile::remove(path);
        return QString();
    }
    // The write saved but the partner or the agent was missing, so the row was never filled or
    // attached and there is nothing to upload.
    if (row.id == 0) {
        return QString();
    }
    // The row goes by its upload tag until the upload's end hands it over under a new id.
    const QString tag = row.msgTmpId.value_or(QString());
    uploadPicture(tag, data);
    return tag;
}

// Two routes, chosen by mediaUrl: without an address the file has to be uploaded again, with one
// the upload is skipped and the message is sent as it stands.
QString OutgoingChat::reSendImgMsg(const MessageDB& row) {
    Log::info(QStringLiteral("重新发送图片消息"));
    auto store = session_.store();
    if (!store) {
        return QString();
    }
    if (row.mediaUrl.value_or(QString()).isEmpty()) {
        // Opened before the row is touched, so a missing file leaves the row in the state it had.
        QFile file(row.filePath.value_or(QString()));
        if (!file.open(QIODevice::ReadOnly)) {
            Log::info(QStringLiteral("图片文件不存在:%1").arg(row.filePath.value_or(QString())));
            return QString();
        }
        const bool saved = store->write([&](store::WriteContext& w) {
            if (auto stored = w.get<MessageDB>(row.id)) {
                w.set(*stored, &MessageDB::sendState, std::optional<qint64>(1));
            }
        });
        if (!saved) {
            Log::info(QStringLiteral("error: picture row %1 not saved, not sent again").arg(row.id));
            return QString();
        }
        // The row keeps its present msgTmpId as the tag, and the upload's reports find it by that
        // id.
        const QString tag = row.msgTmpId.value_or(QString());
        uploadPicture(tag, file.readAll());
        return tag;
    }
    // The picture has its address: it goes again as an "image" body.
    return reSendTextMsg(row);
}

// The callback may run several times for one upload, first with progress and then with the end.
// Each run looks the row up by its tag in a write of its own.
void OutgoingChat::uploadPicture(const QString& tag, const QByteArray& data) {
    obx_.startUpLoad(session_.requestContext(), QStringLiteral("tmp.jpg"), 0, data, tag, 0,
                     [session = session_.weak_from_this(), tag](bool success, const QVariant& result,
                                                                bool failed, bool progress, int number) {
                         // The upload's end belongs to the session that started it, never to the one after
                         // it.
                         const std::shared_ptr<Session> owner = session.lock();
                         auto store = owner && !owner->ended() ? owner->store() : nullptr;
                         if (!store) {
                             return;
                         }
                         // Remembers the row once sendMessage has been called for it. If that
                         // write then fails to save, the hand-over is dropped with it, and the row
                         // is marked failed below.
                         std::optional<store::ObjectId> sending;
                         const bool saved = store->write([&](store::WriteContext& w) {
                             // Once the upload has ended well, sendMessage replaces the tag, so a
                             // later report for the same upload finds no row and changes nothing.
                             auto row = w.findFirst(&MessageDB::msgTmpId, tag);
                             if (!row) {
                                 Log::info(QStringLiteral("未找到MSGTMPID:%1").arg(tag));
                                 return;
                             }
                             // The order of the tests decides: failure comes before progress, and
                             // progress before success. A progress report with number 100 only
                             // sets loadPercent to 100; without the progress flag, the same number
                             // ends the upload and sends the message.
                             if (failed) {
                                 w.set(*row, &MessageDB::sendState, std::optional<qint64>(2));
                                 refreshSession(w, *row);
                             } else if (progress) {
                                 row->sendState = 1;
                                 row->loadPercent = number;
                                 w.update(*row);
                             } else if (success || number == 100) {
                                 // The address is put into the row before sendMessage, which
                                 // copies the row for the hand-over.
                                 row->sendState = 1;
                                 row->loadPercent = 100;
                                 row->mediaUrl = result.toString();
                                 w.update(*row);
                                 sending = row->id;
                                 owner->outgoing().sendMessage(w, *row);
                             }
                         });
                         if (!saved) {
                             Log::info(QStringLiteral("error: upload of %1 not saved").arg(tag));
                             if (sending) {
                                 markFailed(*store, *sending);
                             }
                         }
                     });
}

// Called on the main thread by the timer that dealTimeOutMsg started. The row is looked up by
// envelope id, so one that was sent again under a new id is not touched.
void OutgoingChat::sendMsgTimeOut(const QString& envelopeId) {
    if (!session_.isLogined() || envelopeId.isEmpty()) {
        return; // the next sign-in fails rows still sending
    }
    auto store = session_.store();
    if (!store) {
        return;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        auto row = w.findFirst(&MessageDB::msgTmpId, envelopeId);
        if (!row) {
            Log::info(QStringLiteral("消息发送超时处理未找到:%1").arg(envelopeId));
            return;
        }
        // A row already acknowledged (0) or already failed (2) is left alone, which lets the timer
        // run out harmlessly after an acknowledgement.
        if (row->sendState.value_or(0) == 1) {
            Log::info(QStringLiteral("30秒消息发送超时:%1").arg(envelopeId));
            w.set(*row, &MessageDB::sendState, std::optional<qint64>(2));
            refreshSession(w, *row);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: send time-out of %1 not saved").arg(envelopeId));
    }
}

// Cancels the timers first and empties the map afterwards, since the map holds the ids needed to
// cancel them. The rows keep their state.
void OutgoingChat::clearSendTimer() {
    for (auto it = sendMsgTimers_.cbegin(); it != sendMsgTimers_.cend(); ++it) {
        clock_.cancel(it.key());
    }
    sendMsgTimers_.clear();
}

// Looks the row up by the envelope id the server sends back and gives it the server's message id
// and date. It does not check the present state, so an acknowledgement that comes after the
// time-out turns a failed row into a sent one.
void OutgoingChat::recevieMsgAck(qint64 mid, const QString& messageId, const QString& date) {
    auto store = session_.store();
    if (!store || messageId.isEmpty()) {
        Log::info(QStringLiteral("收到消息ACK没有找到消息:%1").arg(mid));
        return;
    }
    // The row was committed under the envelope id before its line left.
    const bool saved = store->write([&](store::WriteContext& w) {
        auto row = w.findFirst(&MessageDB::msgTmpId, messageId);
        if (!row) {
            Log::info(QStringLiteral("收到消息ACK没有找到消息:%1").arg(mid));
            return;
        }
        row->msgIdLL = mid;
        row->sendState = 0;
        row->msgDate = NSDate_Extensions::dateFromString(date);
        w.update(*row);
        refreshSession(w, *row);
    });
    if (!saved) {
        Log::info(QStringLiteral("error: acknowledgement of %1 not saved").arg(messageId));
    }
}

// Fails each row still at 1 in one update. Time-outs live in memory only, so a row left sending by
// an earlier run has no timer that would ever fail it.
void OutgoingChat::updateSendingMsg() {
    auto store = session_.store();
    if (!store) {
        return;
    }
    const bool saved = store->write([](store::WriteContext& w) {
        w.updateWhere<MessageDB>(store::key(&MessageDB::sendState) == qint64(1),
                                 {store::assign(&MessageDB::sendState, std::optional<qint64>(2))});
    });
    if (!saved) {
        Log::info(QStringLiteral("error: rows still sending not marked failed"));
    }
}

// Sends a receipt for one message. An id of 0 is a row the server has not numbered, and without a
// sender the receipt has no one to go to; both are dropped.
void OutgoingChat::readMsg(qint64 mid, const QString& sender, const QString& app) {
    if (mid == 0) {
        Log::info(QStringLiteral("已读回执 msgid = 0 丢弃"));
        return;
    }
    if (sender.isEmpty()) {
        return;
    }
    MsgReadRecvAckItem item;
    item.sender = sender;
    item.mid = mid;
    item.app = app;
    session_.adaptor().SendMsgReadAck({item});
}

bool OutgoingChat::readAllMsg() {
    auto store = session_.store();
    if (!store) {
        return false;
    }
    // Collected inside the write but sent only after it has saved, so the server is not told of a
    // read state the store does not hold.
    QList<MsgReadRecvAckItem> receipts;
    const bool saved = store->write([&](store::WriteContext& w) {
        for (auto session : w.fetch<LastMessageDB>(store::key(&LastMessageDB::unReadCount) > qint64(0))) {
            // The count is cleared even for a conversation without a partner; only its receipt is
            // left out.
            w.set(session, &LastMessageDB::unReadCount, std::optional<qint64>(0));
            auto partner = w.get(session.relationUser);
            if (!partner) {
                continue;
            }
            auto last = w.get(partner->lastMessage);
            MsgReadRecvAckItem item;
            item.sender = partner->rawPin.value_or(QString());
            item.app = partner->appID.value_or(QString());
            // One receipt per conversation, for its last message. Without a last message or a
            // server id it is 0, and readMsg drops it: last ids 12, 0 and 30 give two receipts.
            item.mid = last ? last->msgIdLL.value_or(0) : 0;
            receipts.append(item);
        }
        w.updateWhere<MessageDB>(store::key(&MessageDB::readed) == false,
                                 {store::assign(&MessageDB::readed, std::optional<bool>(true))});
    });
    if (!saved) {
        Log::info(QStringLiteral("error: conversations not marked read; no receipts sent"));
        return false;
    }
    for (const auto& item : receipts) {
        readMsg(item.mid, item.sender, item.app);
    }
    session_.protocol().readAllMsg();
    return true;
}

// Sends the list as one batch, without the checks for id and sender that readMsg makes.
void OutgoingChat::readAllSystemMsg(const QList<MsgReadRecvAckItem>& items) {
    session_.adaptor().SendMsgReadAck(items);
}

// Deletes the partner's messages but keeps the partner and the conversation row. The result is
// true only when the partner exists and the save went through.
bool OutgoingChat::clearUserMessage(const UserDB& user) {
    auto store = session_.store();
    if (!store) {
        return false;
    }
    bool found = false;
    const bool saved = store->write([&](store::WriteContext& w) {
        auto partner = w.get<UserDB>(user.id);
        if (!partner) {
            return;
        }
        found = true;
        if (auto session = partner->lastMessageRecord(w)) {
            w.set(*session, &LastMessageDB::unReadCount, std::optional<qint64>(0));
        }
        // The link to the last message is cleared before the rows are removed, so the partner does
        // not point at a deleted row.
        w.set(*partner, &UserDB::lastMessage, store::Ref<MessageDB>{});
        for (const auto& row : partner->messages(w)) {
            w.remove(row);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: messages of user %1 not deleted").arg(user.id));
    }
    return saved && found;
}

void OutgoingChat::chat_session_log() {
    session_.protocol().chat_session_log();
}

// Goes straight to the protocol: no row is stored and no time-out runs for it.
void OutgoingChat::sendVisitMessage(const QString& text, const UserDB& toUser) {
    session_.protocol().sendEvaluateRequest(toUser.rawPin.value_or(QString()),
                                            toUser.appID.value_or(QString()), text);
}

// Sends the card's address as an ordinary text message to the partner the card belongs to, so the
// word filter, the stored row and the time-out apply to it as well.
QString OutgoingChat::sendProductLink(const MessageDB& cardRow) {
    auto store = session_.store();
    if (!store) {
        return QString();
    }
    const auto card = cardRow.extendInfo(store->main());
    const auto partner = store->main().get(cardRow.showOwner);
    if (!card || !partner) {
        return QString();
    }
    // The agent taps the card on the main thread: the partner is read and the text sent at once.
    return sendMsgToUser(card->msgUrl.value_or(QString()), partner, 1);
}

// The store is not changed here; the server's answer goes to the block, which is handed on to the
// protocol.
void OutgoingChat::SetUserFlag(const UserDB& customer, qint64 flag,
                               std::function<void(const std::shared_ptr<MessageModel>& reply)> block) {
    session_.protocol().SetUserFlag(customer.rawPin.value_or(QString()), customer.appID.value_or(QString()),
                                    JsonNumber(flag), std::move(block));
}
