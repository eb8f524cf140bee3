/*
 * Stores outgoing chat lines and pictures, hands them to the session and follows each until the
 * server's answer or a time-out. A row's sendState tells how far it is: 1 under way, 0
 * acknowledged, 2 failed. Its msgTmpId links the stages, first as a client id and then as the
 * envelope id that sendMessage gets back. Text goes straight to sendMessage, a picture only once
 * its upload has given an address; recevieMsgAck or sendMsgTimeOut then settles the row. Other
 * methods clear unread counts, send read receipts and empty conversations.
 */
#include "LogicManager/ChatLogic.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "ExternalLib/Obx/ObxManager.h"
#include "LogicManager/LogicManager.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "Utility/NSDate_Extensions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/JsonNumber.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/ReceiptBodies.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSaveFile>
#include <QUuid>

namespace {

constexpr qint64 kSendTimeOutMs = 15000;

// Held from just before a chat line is handed to the session until its
// envelope id is recorded, so that the server's "ack" (handled on the socket
// queue, after the line was written) always finds the id.
QMutex sendMutex;
// Envelope id -> row id of the rows handed over and not yet acknowledged.
QHash<QString, store::ObjectId> pendingEnvelopes;

// The pending send time-outs: clock timer -> envelope id. Main thread only.
QMap<Clock::TimerId, QString>& sendMsgTimers() {
    static QMap<Clock::TimerId, QString> timers;
    return timers;
}

// Keys a new row until sendMessage puts the envelope id in its place; for a picture it is also the
// tag by which upload reports find the row.
QString newClientId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Arms the time-out for one envelope. recevieMsgAck does not cancel it: sendMsgTimeOut looks at
// sendState instead, so a row acknowledged after 2 s already holds 0 at 15 s and is left alone.
void dealTimeOutMsg(const QString& envelopeId) {
    auto start = [envelopeId] {
        // The callback has to drop its own map entry, but the timer id is known only after
        // schedule returns. The shared holder is filled then and read when the timer fires.
        auto holder = std::make_shared<Clock::TimerId>(0);
        *holder = Clock::instance().schedule(kSendTimeOutMs, [envelopeId, holder] {
            sendMsgTimers().remove(*holder);
            ChatLogic::shared()->sendMsgTimeOut(envelopeId);
        });
        sendMsgTimers().insert(*holder, envelopeId);
    };
    // The timer starts at the hand-over: at once on the main thread, else as soon as it runs.
    if (dispatch::isMainThread()) {
        start();
    } else {
        dispatch::runOnMain(start);
    }
}

void refreshSession(store::WriteContext& w, const MessageDB& row) {
    if (auto partner = w.get(row.showOwner)) {
        if (auto session = partner->lastMessageRecord(w)) {
            session->updateUI(w);
        }
    }
}

} // namespace

// Masks the text, stores it as a new row and sends it, all in one store write. Partner and
// signed-in user are read inside that write; if either is missing, nothing is stored or sent.
void ChatLogic::sendMsgToUser(const QString& text, const std::optional<UserDB>& to, qint64 msgType) {
    Log::info(QStringLiteral("send text:%1").arg(text));
    if (!to || to->id == 0) {
        Log::info(QStringLiteral("Not get user"));
        return;
    }
    QString filtered = text;
    // Each word is applied to the text already masked by the ones before it, and the result is
    // both stored and sent. With the word "bad", "a bad day" becomes "a ***** day", five stars
    // whatever the word's length.
    for (const QString& word : LogicManager::sharedLogicManager().filterWords()) {
        // An empty word would match everywhere.
        if (!word.isEmpty()) {
            filtered.replace(word, QStringLiteral("*****"));
        }
    }
    auto store = UserStore::current();
    if (!store) {
        Log::info(QStringLiteral("no store open, message not sent"));
        return;
    }
    store->write([&](store::WriteContext& w) {
        auto partner = w.get<UserDB>(to->id);
        auto me = LogicManager::sharedLogicManager().getCurrentLoginUserInContext(w);
        if (!partner || !me) {
            Log::info(QStringLiteral("Not get user"));
            return;
        }
        MessageDB row;
        row.sender = store::refTo(*me);
        row.toUser = store::refTo(*partner);
        row.showOwner = store::refTo(*partner);
        row.msgDate = Clock::instance().now();
        row.msgContent = filtered;
        row.readed = true;
        row.msgTmpId = newClientId();
        row.msgType = msgType;
        // 0 stands for no server id yet; recevieMsgAck fills in the real one, and readMsg drops a
        // receipt that still carries 0.
        row.msgIdLL = 0;
        // The row goes into the store before sendMessage, which files row.id under the envelope id
        // and updates the stored row.
        partner->addLastMessage(w, row, false, false);
        sendMessage(w, row);
        createLinkMessage(w, row);
    });
}

// Sends a row that is already stored, inside the caller's write. The flags choose the body:
// isPicture first, then isLink, otherwise text. Sending a row again gives it a new envelope id,
// after which the time-out of the old one finds no row.
void ChatLogic::sendMessage(store::WriteContext& w, MessageDB& row) {
    LogicManager& logic = LogicManager::sharedLogicManager();
    logic.setIsMySendMsg(true);
    auto partner = w.get(row.toUser);
    if (!partner) {
        Log::info(QStringLiteral("Not get user"));
        return;
    }
    const QString pin = partner->rawPin.value_or(QString());
    const QString app = partner->appID.value_or(QString());
    const bool isMate = partner->isMate();
    QMutexLocker lock(&sendMutex);
    QString envelopeId;
    if (row.isPicture.value_or(false)) {
        envelopeId = logic.qwProtocal().sendPictureChatMessage(
            pin, app, row.mediaUrl.value_or(QString()), quint64(row.picWidth.value_or(0)),
            quint64(row.picHeight.value_or(0)), QString(), std::nullopt, isMate);
    } else if (row.isLink.value_or(false)) {
        envelopeId = logic.qwProtocal().sendLinkChatMessage(pin, app, row.msgContent.value_or(QString()),
                                                            QString(), QString(), std::nullopt, isMate);
    } else {
        envelopeId =
            logic.qwProtocal().sendTextChatMessage(pin, app, row.msgContent.value_or(QString()), QString(),
                                                   std::nullopt, isMate, row.msgType.value_or(1));
    }
    if (envelopeId.isEmpty()) {
        Log::info(QStringLiteral("消息发送未取得临时ID"));
        return;
    }
    pendingEnvelopes.insert(envelopeId, row.id);
    // Released before the store is touched: an ack can take the row id from the map even while
    // msgTmpId still holds the previous id.
    lock.unlock();
    w.set(row, &MessageDB::msgTmpId, std::optional<QString>(envelopeId));
    w.set(row, &MessageDB::sendState, std::optional<qint64>(1));
    if (auto session = partner->lastMessageRecord(w)) {
        if (row.msgType.value_or(1) == 1) {
            session->unReadCount = 0; // answering clears the unread count; automatic replies do not
        }
        session->isDraft = false;
        w.update(*session);
    }
    dealTimeOutMsg(envelopeId);
}

// Reads the row again by its id, so what the store holds now is sent and not the caller's copy; a
// row deleted meanwhile is skipped.
void ChatLogic::reSendTextMsg(const MessageDB& row) {
    Log::info(QStringLiteral("重新发送消息:%1").arg(row.msgContent.value_or(QString())));
    auto store = UserStore::current();
    if (!store) {
        return;
    }
    store->write([&](store::WriteContext& w) {
        if (auto stored = w.get<MessageDB>(row.id)) {
            sendMessage(w, *stored);
        }
    });
}

// Saves the file and the row first, then uploads; the chat line itself goes out from the upload's
// callback. Encoding and file errors return before a row exists, so they leave none behind.
void ChatLogic::sendImageMessage(const QImage& image, const std::optional<UserDB>& to) {
    Log::info(QStringLiteral("发送图片:%1").arg(to ? to->rawPin.value_or(QString()) : QString()));
    auto store = UserStore::current();
    if (!to || to->id == 0 || !store) {
        Log::info(QStringLiteral("Not get user"));
        return;
    }
    LogicManager& logic = LogicManager::sharedLogicManager();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "JPEG", 60)) {
        Log::info(QStringLiteral("图片编码失败"));
        return;
    }
    logic.createPath();
    const QString path = logic.getGuidJpgFilePath();
    // QSaveFile puts the file at path only on commit, so a short write leaves no half picture
    // there. reSendImgMsg may read this file again.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        Log::info(QStringLiteral("图片写入失败:%1").arg(path));
        return;
    }
    // Declared outside the write because its id tells afterwards whether the row was stored: it
    // stays 0 if the partner or the signed-in user was missing, and then nothing is uploaded.
    MessageDB row;
    store->write([&](store::WriteContext& w) {
        auto partner = w.get<UserDB>(to->id);
        auto me = logic.getCurrentLoginUserInContext(w);
        if (!partner || !me) {
            return;
        }
        row.isPicture = true;
        row.filePath = path;
        row.msgDate = Clock::instance().now();
        row.sender = store::refTo(*me);
        row.toUser = store::refTo(*partner);
        row.showOwner = store::refTo(*partner);
        row.readed = true;
        row.sendState = 1;
        row.msgType = 1;
        row.msgIdLL = 0;
        row.msgTmpId = newClientId();
        row.picWidth = image.width();
        row.picHeight = image.height();
        partner->addLastMessage(w, row, false, false);
        if (auto session = partner->lastMessageRecord(w)) {
            w.set(*session, &LastMessageDB::unReadCount, std::optional<qint64>(0));
        }
    });
    if (row.id != 0) {
        uploadPicture(row.msgTmpId.value_or(QString()), data);
    }
}

// Continues at the step that is still open. Without a mediaUrl the saved file is uploaded again
// under the row's msgTmpId; with one, only the chat line is sent again.
void ChatLogic::reSendImgMsg(const MessageDB& row) {
    Log::info(QStringLiteral("重新发送图片消息"));
    auto store = UserStore::current();
    if (!store) {
        return;
    }
    if (row.mediaUrl.value_or(QString()).isEmpty()) {
        QFile file(row.filePath.value_or(QString()));
        if (!file.open(QIODevice::ReadOnly)) {
            Log::info(QStringLiteral("图片文件不存在:%1").arg(row.filePath.value_or(QString())));
            return;
        }
        store->write([&](store::WriteContext& w) {
            if (auto stored = w.get<MessageDB>(row.id)) {
                w.set(*stored, &MessageDB::sendState, std::optional<qint64>(1));
            }
        });
        uploadPicture(row.msgTmpId.value_or(QString()), file.readAll());
        return;
    }
    // The picture has its address: it goes again as an "image" body.
    reSendTextMsg(row);
}

// Uploads the bytes and, on completion, stores the address and sends the row. Each report looks
// the row up by tag; once sendMessage has replaced msgTmpId, a further report finds no row and
// changes nothing.
void ChatLogic::uploadPicture(const QString& tag, const QByteArray& data) {
    ObxManager::sharedObxManager().startUpLoad(
        QStringLiteral("tmp.jpg"), 0, data, tag, 0,
        [this, tag](bool success, const QVariant& result, bool failed, bool progress, int number) {
            auto store = UserStore::current();
            if (!store) {
                return;
            }
            store->write([&](store::WriteContext& w) {
                auto row = w.findFirst(&MessageDB::msgTmpId, tag);
                if (!row) {
                    Log::info(QStringLiteral("未找到MSGTMPID:%1").arg(tag));
                    return;
                }
                // The order decides what a report means: failed wins over the rest, and one marked
                // progress with number 100 only updates the percentage. Completion is a report
                // that is neither, with success set or number at 100.
                if (failed) {
                    w.set(*row, &MessageDB::sendState, std::optional<qint64>(2));
                    refreshSession(w, *row);
                } else if (progress) {
                    row->sendState = 1;
                    row->loadPercent = number;
                    w.update(*row);
                } else if (success || number == 100) {
                    row->sendState = 1;
                    row->loadPercent = 100;
                    // Has to be set before sendMessage, which reads the picture's address from
                    // this row.
                    row->mediaUrl = result.toString();
                    w.update(*row);
                    sendMessage(w, *row);
                }
            });
        });
}

void ChatLogic::sendMsgTimeOut(const QString& envelopeId) {
    if (!LogicManager::sharedLogicManager().isLogined() || envelopeId.isEmpty()) {
        return; // the next sign-in fails rows still sending
    }
    {
        // A late "ack" still finds the row by its client id.
        QMutexLocker lock(&sendMutex);
        pendingEnvelopes.remove(envelopeId);
    }
    auto store = UserStore::current();
    if (!store) {
        return;
    }
    store->write([&](store::WriteContext& w) {
        auto row = w.findFirst(&MessageDB::msgTmpId, envelopeId);
        if (!row) {
            Log::info(QStringLiteral("消息发送超时处理未找到:%1").arg(envelopeId));
            return;
        }
        if (row->sendState.value_or(0) == 1) {
            Log::info(QStringLiteral("30秒消息发送超时:%1").arg(envelopeId));
            w.set(*row, &MessageDB::sendState, std::optional<qint64>(2));
            refreshSession(w, *row);
        }
    });
}

// Cancels the timers before emptying the map, whose keys are the ids that cancel needs. The rows
// themselves keep state 1; updateSendingMsg is what turns them to 2.
void ChatLogic::clearSendTimer() {
    for (auto it = sendMsgTimers().cbegin(); it != sendMsgTimers().cend(); ++it) {
        Clock::instance().cancel(it.key());
    }
    sendMsgTimers().clear();
}

// Stores the server's id and time and sets state 0. The map is asked first, as it names the row
// even before msgTmpId holds the envelope id. The search by msgTmpId covers an ack after the
// time-out, which turns a failed row back to sent.
void ChatLogic::recevieMsgAck(qint64 mid, const QString& messageId, const QString& date) {
    std::optional<store::ObjectId> rowId;
    {
        QMutexLocker lock(&sendMutex);
        if (pendingEnvelopes.contains(messageId)) {
            rowId = pendingEnvelopes.take(messageId);
        }
    }
    auto store = UserStore::current();
    if (!store || messageId.isEmpty()) {
        Log::info(QStringLiteral("收到消息ACK没有找到消息:%1").arg(mid));
        return;
    }
    store->write([&](store::WriteContext& w) {
        std::optional<MessageDB> row = rowId ? w.get<MessageDB>(*rowId) : std::nullopt;
        if (!row) {
            row = w.findFirst(&MessageDB::msgTmpId, messageId);
        }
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
}

// Turns each row in state 1 to 2 in one bulk update, without asking whether its time-out is still
// running.
void ChatLogic::updateSendingMsg() {
    auto store = UserStore::current();
    if (!store) {
        return;
    }
    store->write([](store::WriteContext& w) {
        w.updateWhere<MessageDB>(store::key(&MessageDB::sendState) == qint64(1),
                                 {store::assign(&MessageDB::sendState, std::optional<qint64>(2))});
    });
}

void ChatLogic::readMsg(qint64 mid, const QString& sender, const QString& app) {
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
    ProtocalAdaptor::sharedProtocalAdaptor().SendMsgReadAck({item});
}

// Clears the counts and gathers the receipts inside the write, then sends them after it. A receipt
// names only the conversation's last message: if that has id 57, it carries 57 whether 1 or 30
// were unread. With no last message mid is 0 and readMsg drops it.
void ChatLogic::readAllMsg() {
    auto store = UserStore::current();
    if (!store) {
        return;
    }
    QList<MsgReadRecvAckItem> receipts;
    store->write([&](store::WriteContext& w) {
        for (auto session : w.fetch<LastMessageDB>(store::key(&LastMessageDB::unReadCount) > qint64(0))) {
            w.set(session, &LastMessageDB::unReadCount, std::optional<qint64>(0));
            auto partner = w.get(session.relationUser);
            if (!partner) {
                continue;
            }
            auto last = w.get(partner->lastMessage);
            MsgReadRecvAckItem item;
            item.sender = partner->rawPin.value_or(QString());
            item.app = partner->appID.value_or(QString());
            item.mid = last ? last->msgIdLL.value_or(0) : 0;
            receipts.append(item);
        }
        w.updateWhere<MessageDB>(store::key(&MessageDB::readed) == false,
                                 {store::assign(&MessageDB::readed, std::optional<bool>(true))});
    });
    for (const auto& item : receipts) {
        readMsg(item.mid, item.sender, item.app);
    }
    LogicManager::sharedLogicManager().qwProtocal().readAllMsg();
}

void ChatLogic::readAllSystemMsg(const QList<MsgReadRecvAckItem>& items) {
    ProtocalAdaptor::sharedProtocalAdaptor().SendMsgReadAck(items);
}

void ChatLogic::clearUserMessage(const UserDB& user) {
    auto store = UserStore::current();
    if (!store) {
        return;
    }
    store->write([&](store::WriteContext& w) {
        auto partner = w.get<UserDB>(user.id);
        if (!partner) {
            return;
        }
        if (auto session = partner->lastMessageRecord(w)) {
            w.set(*session, &LastMessageDB::unReadCount, std::optional<qint64>(0));
        }
        // The reference is emptied before the rows are removed, so the partner does not point at a
        // deleted message. The conversation entry stays, with its unread count at 0.
        w.set(*partner, &UserDB::lastMessage, store::Ref<MessageDB>{});
        for (const auto& row : partner->messages(w)) {
            w.remove(row);
        }
    });
}

void ChatLogic::chat_session_log() {
    LogicManager::sharedLogicManager().qwProtocal().chat_session_log();
}

void ChatLogic::sendVisitMessage(const QString& text, const UserDB& toUser) {
    LogicManager::sharedLogicManager().qwProtocal().sendEvaluateRequest(
        toUser.rawPin.value_or(QString()), toUser.appID.value_or(QString()), text);
}

// Sends the card's address as an ordinary text line, so it passes the word filter like typed text.
// A row without a card or partner is ignored.
void ChatLogic::sendProductLink(const MessageDB& cardRow) {
    auto store = UserStore::current();
    if (!store) {
        return;
    }
    const auto card = cardRow.extendInfo(store->main());
    const auto partner = store->main().get(cardRow.showOwner);
    if (!card || !partner) {
        return;
    }
    const QString url = card->msgUrl.value_or(QString());
    const store::ObjectId partnerId = partner->id;
    // Only the id and the text cross to the main thread; the partner is loaded there from the
    // store open by then, and with none open nothing is sent.
    dispatch::runOnMain([this, url, partnerId] {
        if (auto store = UserStore::current()) {
            if (auto partner = store->main().get<UserDB>(partnerId)) {
                sendMsgToUser(url, partner, 1);
            }
        }
    });
}

void ChatLogic::SetUserFlag(const UserDB& customer, qint64 flag,
                            std::function<void(const std::shared_ptr<MessageModel>& reply)> block) {
    LogicManager::sharedLogicManager().qwProtocal().SetUserFlag(customer.rawPin.value_or(QString()),
                                                                customer.appID.value_or(QString()),
                                                                JsonNumber(flag), std::move(block));
}
