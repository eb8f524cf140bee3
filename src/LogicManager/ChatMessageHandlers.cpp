#include "LogicManager/ChatMessageHandlers.h"

#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/ChatMedia.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/Session.h"
#include "Utility/NSDate_Extensions.h"
#include "Utility/NSString_Extensions.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/ChatBodies.h"
#include "protocol/ContactBodies.h"
#include "protocol/CustomerBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/QwShopProtocol.h"
#include "protocol/QwShopProtocolUtils.h"

#include <QMutexLocker>

namespace {

QString newClientId() {
    return QwShopProtocolUtils::createUUID();
}

MessageSourceModel endOf(const std::shared_ptr<MessageSourceModel>& end) {
    return end ? *end : MessageSourceModel();
}

// The row of one end: the session's agent's own row for his pin, else the
// stored user, created on the spot when unknown.
std::optional<UserDB> userOf(Session& session, store::WriteContext& w, const MessageSourceModel& end) {
    if (end.pin == session.pin()) {
        if (auto me = session.me(w)) {
            return me;
        }
    }
    if (auto user = w.findFirst(&UserDB::pin, sessionhelpers::getAppPin(end.pin, end.app))) {
        return user;
    }
    return session.createUserWithPin(end.pin, QString(), 0, end.app, &w);
}

void requestFlag(Session& session, const UserDB& partner) {
    CustomerItem item;
    item.pin = partner.rawPin.value_or(QString());
    item.appId = partner.appID.value_or(QString());
    session.protocol().GetUserFlag({item});
}

// The card row of the goods or order the customer is looking at, just above
// the message; it has a client id of its own, by which its fill finds it.
std::optional<MessageDB> createChatInfo(Session& session, store::WriteContext& w, MessageDB& row,
                                        const ChatInfo& info, const UserDB& partner) {
    const QString pid = info.pid;
    const QString order = info.orderId;
    if (pid == QLatin1String("0") || pid == QLatin1String("100") || pid == QLatin1String("1000000000") ||
        (pid.isEmpty() && order.isEmpty())) {
        return std::nullopt;
    }
    MessageDB cardRow;
    cardRow.sender = row.sender;
    cardRow.toUser = row.toUser;
    cardRow.showOwner = row.showOwner;
    cardRow.msgIdLL = row.msgIdLL;
    cardRow.msgDate = row.msgDate.value_or(QDateTime()).addSecs(-1);
    cardRow.readed = row.readed;
    cardRow.msgReady = false;
    cardRow.subMsgId = 1;
    cardRow.msgTmpId = newClientId();
    cardRow.setKind(!pid.isEmpty() || NSString_Extensions::isEmptyString(order) ? MessageKind::GoodsCard
                                                                                : MessageKind::OrderCard);
    w.insert(cardRow);
    row.subMsgId = 2;
    MessageExtendInfoDB card;
    card.owerMsg = store::refTo(cardRow);
    card.isChatInfo = true;
    if (!pid.isEmpty()) {
        card.msgPId = pid;
    } else {
        card.msgOrder = order;
    }
    w.insert(card);
    const QString tmpId = *cardRow.msgTmpId;
    const QString customer = partner.rawPin.value_or(QString());
    w.afterCommit([session = session.weak_from_this(), pid, order, customer, tmpId] {
        dispatch::runOnMain([session, pid, order, customer, tmpId] {
            const std::shared_ptr<Session> running = session.lock();
            if (!running || running->ended()) {
                return;
            }
            if (!pid.isEmpty()) {
                running->incoming().getProductInfoWithPid(pid, tmpId);
            } else {
                running->incoming().getOrderInfoWithOid(order, customer, tmpId);
            }
        });
    });
    return cardRow;
}

} // namespace

StoringChatMessageHandler::StoringChatMessageHandler(Session& session)
    : session_(session.shared_from_this()) {}

void StoringChatMessageHandler::process(const std::shared_ptr<MessageModel>& model) {
    if (!model) {
        return;
    }
    auto body = model->body<ChatMessageSubMsgModel>();
    const std::optional<MessageKind> bodyKind = body ? body->kind() : std::nullopt;
    const MessageSourceModel from = endOf(model->from);
    const MessageSourceModel to = endOf(model->to);
    // With an owner pin (one partner's history) the partner is the end with that
    // pin; live, the sender when the message is addressed to the agent, else the addressee.
    const bool partnerIsFrom = ownerPin().isEmpty() ? to.pin == session_->pin() : ownerPin() == from.pin;
    const MessageSourceModel partnerEnd = partnerIsFrom ? from : to;
    const qint64 mid = model->mid;
    if (mid == 0) {
        Log::info(QStringLiteral("Receive MsgId = 0 ,drop packet"));
        return;
    }
    auto store = session_->store();
    if (!store) {
        session_->droppedWithoutStore(QStringLiteral("messages"));
        return;
    }
    // What cannot be stored is acknowledged all the same, or the server sends it again at every sign-in:
    // a number below 1 (the platform's numbers are positive), a body of no kind this client knows (a
    // text, a list, an unknown "type"), an "ack" body or one without a "type" (read as one), which hold
    // nothing to show, and a message without a sender's pin or a partner's (blanks name no one), which
    // would open a conversation nobody can answer.
    const auto names = [](const QString& pin) { return !pin.trimmed().isEmpty(); };
    const bool ack = bodyKind == MessageKind::Ack;
    const char* unusable = mid < 0                  ? "its number is below 1"
                           : !bodyKind              ? "its body is of no kind this client knows"
                           : ack && body->untyped   ? "its body has no \"type\", so it holds nothing to show"
                           : ack                    ? "its body is an \"ack\", which holds nothing to show"
                           : !names(from.pin)       ? "it names no sender"
                           : !names(partnerEnd.pin) ? "it names no partner"
                                                    : nullptr;
    if (unusable) {
        Log::info(QStringLiteral("dropped the chat message %1: %2").arg(mid).arg(QLatin1String(unusable)));
        store->afterCommit(
            [session = std::weak_ptr<Session>(session_), mid, partnerEnd, receipts = model->groupReceipts] {
                const std::shared_ptr<Session> running = session.lock();
                if (!running || running->ended()) {
                    return;
                }
                if (receipts) {
                    receipts->append(IncomingChat::receiptOf(mid, partnerEnd.pin, partnerEnd.app));
                } else {
                    running->incoming().sendMsgReceiveAck(mid, partnerEnd.pin, partnerEnd.app);
                }
            });
        return;
    }
    const MessageKind kind = *bodyKind;
    const QString partnerKey = sessionhelpers::getAppPin(partnerEnd.pin, partnerEnd.app);

    std::optional<MessageDB> stored;
    bool duplicate = false;
    std::optional<UserDB> partner;
    const bool saved = store->write([&](store::WriteContext& w) {
        // Two deliveries of one message must not both pass the duplicate test. Taken inside the
        // save, so that its order after the store's writer is the same whether the message is
        // saved alone or with its group.
        QMutexLocker lock(&session_->checkMsgObj());
        // A stored message has its partner's row: that row, read once, serves the test and the end it
        // stands for (but the agent's own, which is his row).
        const std::optional<UserDB> partnerRow = w.findFirst(&UserDB::pin, partnerKey);
        const auto found = partnerRow
                               ? w.first<MessageDB>(MessageDB::incoming(store::refTo(*partnerRow), mid))
                               : std::nullopt;
        if (found) {
            Log::info(
                QStringLiteral("消息踢重:%1  from:%2 app:%3").arg(mid).arg(partnerEnd.pin, partnerEnd.app));
            duplicate = true;
            partner = w.get(found->showOwner);
            return;
        }
        const auto rowOf = [&](const MessageSourceModel& end, bool isPartner) {
            return isPartner && partnerRow && end.pin != session_->pin() ? partnerRow
                                                                         : userOf(*session_, w, end);
        };
        auto senderRow = rowOf(from, partnerIsFrom);
        auto toRow = rowOf(to, !partnerIsFrom);
        partner = partnerIsFrom ? senderRow : toRow;
        if (!senderRow || !toRow) {
            Log::info(QStringLiteral("no own user row, message dropped"));
            return;
        }
        MessageDB row;
        row.sender = store::refTo(*senderRow);
        row.toUser = store::refTo(*toRow);
        row.showOwner = store::refTo(*partner);
        row.msgIdLL = mid;
        row.msgReady = false;
        row.msgTmpId = newClientId();
        row.msgDate = NSDate_Extensions::dateFromString(model->datetime);
        row.setKind(kind);
        if (!w.insert(row)) {
            // The unique index holds the message already: nothing of it may be counted twice.
            duplicate = true;
            return;
        }
        fill(w, row, *senderRow, body->realChatMessage);
        if (IncomingChat::route(kind).goodsLinkCard) {
            session_->incoming().createLinkMessage(w, row);
        }
        if (auto card = body->chatinfo ? createChatInfo(*session_, w, row, *body->chatinfo, *partner)
                                       : std::nullopt) {
            session_->attachMessage(w, *partner, *card, isRemote(), isLeaveMsg());
        }
        session_->attachMessage(w, *partner, row, isRemote(), isLeaveMsg());
        stored = row;
    });
    if (!saved) {
        Log::info(QStringLiteral("error: message %1 from %2 not stored, not acknowledged")
                      .arg(mid)
                      .arg(partnerEnd.pin));
        return;
    }
    const bool acknowledge = stored || duplicate;
    std::optional<UserDB> flagOf = isGetFlag() ? partner : std::optional<UserDB>();
    if (!acknowledge && !flagOf) {
        return;
    }
    // Everything below leaves once the rows are committed: messages handled as a group share
    // one save, and a group that fails is handled again one message at a time, so nothing may
    // start for a row the group's save then takes back. A duplicate is acknowledged again, since
    // the first acknowledgement may have been lost. Not waited for: on the socket queue a line
    // is only buffered, and from elsewhere it is queued there.
    // Once the session ended, its link is gone and nothing more is asked or acknowledged for it.
    // A message stored with its group acknowledges in the group's one line.
    store->afterCommit([session = std::weak_ptr<Session>(session_), mid, partnerEnd, stored, acknowledge,
                        flagOf = std::move(flagOf), receipts = model->groupReceipts] {
        const std::shared_ptr<Session> running = session.lock();
        if (!running || running->ended()) {
            return;
        }
        if (flagOf) {
            requestFlag(*running, *flagOf);
        }
        if (stored) {
            StatusSubItem item;
            item.uid = partnerEnd.pin;
            item.app = partnerEnd.app;
            running->status_subSomeBody({item});
            // Without a network the chat cells fetch the file later.
            if (running->canConnectNet() && stored->isPicture.value_or(false)) {
                running->media().DownLoadMessagePic(*stored);
            } else if (running->canConnectNet() && stored->isVoice.value_or(false)) {
                running->media().DownLoadMessageVoc(*stored);
            }
        }
        if (acknowledge && receipts) {
            receipts->append(IncomingChat::receiptOf(mid, partnerEnd.pin, partnerEnd.app));
        } else if (acknowledge) {
            running->incoming().sendMsgReceiveAck(mid, partnerEnd.pin, partnerEnd.app);
        }
    });
}

void TextChatMessageHandler::fill(store::WriteContext& w, MessageDB& row, const UserDB&,
                                  const std::shared_ptr<RealChatMessage>& content) {
    auto text = std::dynamic_pointer_cast<TextChatMessage>(content);
    if (!text) {
        return;
    }
    row.msgContent = sessionhelpers::decodedHtmlString(text->content);
    const QJsonObject prompts = text->urlPrompMap.toObject();
    if (!prompts.isEmpty()) {
        // One tip, from the map's first entry.
        const QString key = prompts.constBegin().key();
        MessageTipDB tip;
        tip.tipContent =
            QStringLiteral("%1:%2").arg(key, prompts.constBegin().value().toVariant().toString());
        tip.level = 1;
        tip.tipDate = row.msgDate;
        row.addTipDB(w, tip);
    }
}

void PictureChatMessageHandler::fill(store::WriteContext&, MessageDB& row, const UserDB&,
                                     const std::shared_ptr<RealChatMessage>& content) {
    row.isPicture = true;
    if (auto picture = std::dynamic_pointer_cast<PictureChatMessage>(content)) {
        row.mediaUrl = picture->url;
        row.picHeight = double(picture->height);
        row.picWidth = double(picture->width);
    }
}

void VoiceChatMessageHandler::fill(store::WriteContext&, MessageDB& row, const UserDB&,
                                   const std::shared_ptr<RealChatMessage>& content) {
    row.isVoice = true;
    if (auto voice = std::dynamic_pointer_cast<VoiceChatMessage>(content)) {
        row.mediaUrl = voice->url;
        row.voiceTotleSecond = voice->duration;
    }
}

void LinkChatMessageHandler::fill(store::WriteContext&, MessageDB& row, const UserDB&,
                                  const std::shared_ptr<RealChatMessage>& content) {
    // An empty address is stored too: a row never made ready would block later deliveries.
    auto link = std::dynamic_pointer_cast<LinkChatMessage>(content);
    row.msgContent = link ? link->url : QString();
}

void ShakeChatMessageHandler::fill(store::WriteContext&, MessageDB& row, const UserDB& sender,
                                   const std::shared_ptr<RealChatMessage>&) {
    row.msgContent = QStringLiteral("%1发送了一个震屏").arg(sender.nick.value_or(QString()));
}

void PlaceholderChatMessageHandler::fill(store::WriteContext&, MessageDB& row, const UserDB&,
                                         const std::shared_ptr<RealChatMessage>&) {
    row.msgContent = text_;
}
