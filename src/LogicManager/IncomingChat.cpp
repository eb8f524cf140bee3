/*
 * Stores what reaches the agent and answers the server about it. Chat kinds go through one table,
 * route(), which pairs a kind with the handler that stores it and with the reader of its history
 * form; dealRemoteMsg rebuilds a history item as a MessageModel and gives it to that same handler.
 * Read receipts, evaluation confirmations and transfer notices bypass the handlers and change
 * their rows directly, in one store write per call. A card is filled in a later write, when a
 * service's answer finds its message again by client id. Work that runs later holds the session
 * weakly and stops once it has ended.
 */
#include "LogicManager/IncomingChat.h"
#include "LogicManager/Session.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/MessageDB.h"
#include "DBModel/MessageExtendInfoDB.h"
#include "DBModel/MessageTipDB.h"
#include "DBModel/SystemMessageDB.h"
#include "DBModel/SystemMessageGroupDB.h"
#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/ChatMedia.h"
#include "LogicManager/ChatMessageHandler.h"
#include "LogicManager/ChatMessageHandlers.h"
#include "LogicManager/ProtocalAdaptor.h"
#include "LogicManager/SystemMessageDBExpand.h"
#include "LogicManager/UserDefaulManager.h"
#include "Utility/NSDate_Extensions.h"
#include "Utility/NSDictionary_Extend.h"
#include "Utility/NSString_Extensions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/ChatBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/ReceiptBodies.h"
#include "request/HttpGoodsRequests.h"

namespace {

// Reads one end of a history item, "from" or "to". The result is never null: an item without that
// end still gets a source, so the model built from it can be read without a check.
std::shared_ptr<MessageSourceModel> remoteEnd(const QJsonObject& item, const QString& key) {
    const QJsonObject end = getDicElementForKey(item, key);
    auto source = std::make_shared<MessageSourceModel>();
    const QString pin = getStringElementForKey(end, QStringLiteral("pin"));
    // When decoding yields nothing, the pin is kept as it came instead of being lost.
    source->pin = NSString_Extensions::URLDecodeString(pin).value_or(pin);
    source->app = getStringElementForKey(end, QStringLiteral("app"));
    return source;
}

// Notices under this pin: each read one marked, every group recounted from its unread notices.
bool markNoticesRead(store::WriteContext& w, Clock& clock, const QString& pin, qint64 mid) {
    // For notices a receipt covers exactly the one number, unlike chat rows, where it covers
    // everything up to that number.
    const auto notices = w.fetch<SystemMessageDB>(store::key(&SystemMessageDB::pin) == pin &&
                                                  store::key(&SystemMessageDB::msgIdLL) == mid);
    // False means that the pin has no notices at all, and the caller then looks for a chat
    // partner. With notices 5 and 6 stored, a receipt for 7 changes nothing but still returns
    // true, because the pin belongs to notices.
    if (notices.empty() && w.count<SystemMessageDB>(store::key(&SystemMessageDB::pin) == pin) == 0) {
        return false;
    }
    Log::info(
        QStringLiteral("【接收到消息已读】pin:%1 mid:%2 未读数量:%3").arg(pin).arg(mid).arg(notices.size()));
    // The loop works on copies, so a change reaches the store only through update.
    for (auto notice : notices) {
        notice.isRead = true;
        notice.date = clock.now();
        w.update(notice);
        if (auto group = w.get(notice.owerGroup)) {
            // Counted after the notice above was updated, so that it no longer counts as unread. A
            // recount, unlike subtracting one, also stays right when the same receipt comes twice.
            const qint64 unread =
                w.count<SystemMessageDB>(store::key(&SystemMessageDB::owerGroup) == store::refTo(*group) &&
                                         store::key(&SystemMessageDB::isRead) != true);
            w.set(*group, &SystemMessageGroupDB::unreadNumber, std::optional<qint64>(unread));
        }
    }
    return true;
}

// A function template so that each instance has the plain address that Route::handler holds. Every
// call makes a new handler, which the caller owns.
template <class Handler> std::unique_ptr<ChatMessageHandler> makeHandler(Session& session) {
    return std::make_unique<Handler>(session);
}

// A page of history carries the content's main keys flat beside "type", read leniently: a value
// of the wrong shape is read as empty rather than losing the item.
std::shared_ptr<RealChatMessage> historyText(const QJsonObject& item) {
    auto text = std::make_shared<TextChatMessage>();
    text->content = getStringElementForKey(item, QStringLiteral("content"));
    return text;
}

// Only the address is taken from history; the other fields of the content keep their defaults.
std::shared_ptr<RealChatMessage> historyPicture(const QJsonObject& item) {
    auto picture = std::make_shared<PictureChatMessage>();
    picture->url = getStringElementForKey(item, QStringLiteral("url"));
    return picture;
}

std::shared_ptr<RealChatMessage> historyVoice(const QJsonObject& item) {
    auto voice = std::make_shared<VoiceChatMessage>();
    voice->url = getStringElementForKey(item, QStringLiteral("url"));
    voice->duration = getLongElementForKey(item, QStringLiteral("duration"));
    return voice;
}

std::shared_ptr<RealChatMessage> historyLink(const QJsonObject& item) {
    auto link = std::make_shared<LinkChatMessage>();
    link->url = getStringElementForKey(item, QStringLiteral("url"));
    return link;
}

} // namespace

IncomingChat::Route IncomingChat::route(MessageKind kind) {
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. The return after the switch serves values outside the enumerators. In
    // each entry the last value is goodsLinkCard.
    switch (kind) {
    case MessageKind::Text:
        return {&makeHandler<TextChatMessageHandler>, &historyText, true};
    case MessageKind::Picture:
        return {&makeHandler<PictureChatMessageHandler>, &historyPicture, false};
    case MessageKind::Voice:
        return {&makeHandler<VoiceChatMessageHandler>, &historyVoice, false};
    case MessageKind::Link:
        return {&makeHandler<LinkChatMessageHandler>, &historyLink, true};
    // A nudge is of its moment, and the placeholders stand for what this client cannot show: a page of
    // history brings none of them back.
    case MessageKind::Shake:
        return {&makeHandler<ShakeChatMessageHandler>, nullptr, true};
    case MessageKind::File:
        return {&makeHandler<FileChatMessageHandler>, nullptr, false};
    case MessageKind::Video:
        return {&makeHandler<VideoChatMessageHandler>, nullptr, false};
    case MessageKind::Location:
        return {&makeHandler<LocationChatMessageHandler>, nullptr, false};
    case MessageKind::Ack:
        return {&makeHandler<AckChatMessageHandler>, nullptr, false};
    // Made here, beside the message they came with or for a notice; no body carries them.
    case MessageKind::GoodsCard:
    case MessageKind::OrderCard:
    case MessageKind::TransferTip:
        // An empty route has a null handler and a null history reader; both must be checked before
        // they are called.
        return {};
    }
    return {};
}

// Null for a kind whose route is empty, so the result needs a check before use.
std::unique_ptr<ChatMessageHandler> IncomingChat::createHandler(MessageKind kind) {
    const Route entry = route(kind);
    return entry.handler ? entry.handler(session_) : nullptr;
}

// An unknown type still gets a handler, but a known one goes through the overload by kind, and a
// null from there is passed on.
std::unique_ptr<ChatMessageHandler> IncomingChat::createHandler(const QString& type) {
    const std::optional<MessageKind> kind = messageKindOfType(type);
    if (!kind) {
        return std::make_unique<UnknownChatMessageHandler>(session_);
    }
    return createHandler(*kind);
}

// Marks the sender's messages up to mid as read and lowers the conversation's unread count by the
// number of rows that really changed. Notices are tried first; chat partners are searched only
// when the pin has no notices. All of it happens in one write, so rows and count change together.
void IncomingChat::receiveReadMsgAck(const QString& sender, qint64 mid, const QString& app) {
    auto store = session_.store();
    if (sender.isEmpty() || !store) {
        return;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        // This return leaves only the block: the write ends normally and the notice changes are
        // kept.
        if (markNoticesRead(w, clock_, sender, mid)) {
            return;
        }
        // Without an application id the partner may be a colleague or a customer.
        std::vector<UserDB> partners;
        // With an application id the combined pin names one partner at most. Without one, the
        // lower-cased sender is compared with rawPin, which can match several partners, and each
        // of them is handled below.
        if (!app.isEmpty()) {
            if (auto user = w.findFirst(&UserDB::pin, sessionhelpers::getAppPin(sender, app))) {
                partners.push_back(*user);
            }
        } else {
            partners = w.fetch<UserDB>(store::key(&UserDB::rawPin) == sender.toLower());
        }
        for (const auto& partner : partners) {
            auto session = partner.lastMessageRecord(w);
            if (!session) {
                continue; // no conversation: its rows stay unread
            }
            // Only rows still unread match, and the ids of those changed are returned. A repeated
            // receipt therefore finds none and leaves the unread count alone.
            const auto ids = w.updateWhere<MessageDB>(
                store::key(&MessageDB::showOwner) == store::refTo(partner) &&
                    store::key(&MessageDB::msgIdLL) <= mid && store::key(&MessageDB::readed) == false,
                {store::assign(&MessageDB::readed, std::optional<bool>(true))});
            Log::info(QStringLiteral("【接收到消息已读】pin:%1 mid:%2 未读数量:%3")
                          .arg(sender)
                          .arg(mid)
                          .arg(ids.size()));
            if (ids.empty()) {
                continue;
            }
            // Held at zero, because the stored count may be lower than the number of rows marked.
            // A count of 5 with 3 rows marked becomes 2; a count of 2 with 3 rows becomes 0, not
            // -1. A missing count is taken as 0.
            session->unReadCount = std::max<qint64>(0, session->unReadCount.value_or(0) - qint64(ids.size()));
            w.update(*session);
            session->updateUI(w);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: read receipt of %1 up to %2 not saved").arg(sender).arg(mid));
    }
}

// Stores one history item through the handler that live messages of its kind use. The item carries
// its content flat, so it is first wrapped into the nested model that the handler takes. Nothing
// is stored for a type that is unknown or that history does not bring back.
void IncomingChat::dealRemoteMsg(const QJsonObject& message, bool getFlag,
                                 const std::optional<QString>& ownerPin) {
    auto model = std::make_shared<MessageModel>();
    model->datetime = getStringElementForKey(message, QStringLiteral("datetime"));
    model->from = remoteEnd(message, QStringLiteral("from"));
    model->to = remoteEnd(message, QStringLiteral("to"));
    // The number comes as text; text that is not a whole number gives 0.
    model->mid = getStringElementForKey(message, QStringLiteral("mid")).toLongLong();
    const QString type = getStringElementForKey(message, QStringLiteral("type"));
    const std::optional<MessageKind> kind = messageKindOfType(type);
    const Route entry = kind ? route(*kind) : Route();
    // Both pointers are needed. A nudge, for example, has a handler but no history reader, so it
    // stops here; going on would call a null pointer.
    if (!entry.handler || !entry.fromHistory) {
        Log::info(QStringLiteral("Unkown message:%1").arg(type));
        return;
    }
    auto body = std::make_shared<ChatMessageSubMsgModel>();
    body->type = type;
    body->realChatMessage = entry.fromHistory(message);
    model->subMsgModel = body;
    auto handler = entry.handler(session_);
    // The handler is told that the message comes from history, and whose history it is, before
    // process hands it the model. A missing owner pin becomes an empty string.
    handler->setIsRemote(true);
    handler->setIsGetFlag(getFlag);
    handler->setOwnerPin(ownerPin.value_or(QString()));
    handler->process(model);
}

// Accepts the call but only logs it: nothing is stored or acknowledged, and the arguments are
// ignored.
void IncomingChat::receiveTextMessage(const QString&, qint32, const QString&, const QString&, const QString&,
                                      const QString&, bool, qint64, bool) {
    Log::info(QStringLiteral("receiveTextMessage 老协议"));
}

void IncomingChat::receiveTranslateMsg(const QJsonArray&, const QString&) {
    Log::info(QStringLiteral("old msg"));
}

// Fills the numeric mid and leaves midText alone; a number that must go back as the text it came
// in is handled in acknowledgeRefused.
MsgReadRecvAckItem IncomingChat::receiptOf(qint64 mid, const QString& sender, const QString& app) {
    MsgReadRecvAckItem item;
    item.sender = sender;
    item.mid = mid;
    item.app = app;
    return item;
}

void IncomingChat::sendMsgReceiveAck(qint64 mid, const QString& sender, const QString& app) {
    session_.adaptor().sendMsgReceiveAck({receiptOf(mid, sender, app)});
}

// Chooses the form in which the number goes back: the original text when the number itself was
// refused, the parsed value otherwise. When neither is available it logs the reason and sends
// nothing.
void IncomingChat::acknowledgeRefused(const MessageModel& model, const QString& sender, const QString& app) {
    // What is logged of the peer's identifiers stays short.
    const auto shown = [](const QString& identifier) {
        // An identifier of exactly kMaxIdentifier characters is still logged whole; a longer one
        // appears only as its length. This shortens the log alone: the acknowledgement carries the
        // sender unchanged, since the server has to recognise it.
        return identifier.size() <= MessageModel::kMaxIdentifier
                   ? identifier
                   : QStringLiteral("(%1 characters)").arg(identifier.size());
    };
    MsgReadRecvAckItem item;
    item.sender = sender;
    item.app = app;
    if (model.midRefused) {
        if (model.refusedMid.isEmpty()) {
            Log::info(QStringLiteral("the refused \"%1\" message from %2 is not acknowledged: its number is "
                                     "known only rounded")
                          .arg(model.type, shown(sender)));
            return;
        }
        // Sent back as received, without passing through an integer that might not hold it.
        item.midText = model.refusedMid;
    } else if (model.mid != 0) {
        item.mid = model.mid;
    } else {
        Log::info(QStringLiteral("the refused \"%1\" message from %2 is not acknowledged: it has no number")
                      .arg(model.type, shown(sender)));
        return;
    }
    Log::info(
        QStringLiteral("acknowledged the refused \"%1\" message %2 from %3")
            .arg(model.type,
                 shown(model.midRefused ? QString::fromUtf8(model.refusedMid) : QString::number(model.mid)),
                 shown(sender)));
    session_.adaptor().sendMsgReceiveAck({item});
}

const QString& IncomingChat::noticeAckApp() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QString app = QStringLiteral("vu.ruvozi");
    return app;
}

void IncomingChat::fileNotice(const QString& title, const QString& content, const QString& date,
                              qint64 noticeType, qint64 messageId, const QString& withPin) {
    // Filed on the main thread, after the reply blocks of the lines before it: the notice types that
    // the server sent just before (the groups, and whether each rings) are stored first.
    dispatch::runOnMain(
        [session = session_.weak_from_this(), title, content, date, noticeType, messageId, withPin] {
            // The lock keeps the session alive for the whole block. Being alive is not enough,
            // though: a session that has ended may still be held elsewhere, hence the second test.
            const std::shared_ptr<Session> running = session.lock();
            if (!running || running->ended()) {
                return;
            }
            // Stores the notice first; the result tells whether its group rings, so the sound
            // follows the storing.
            const bool ring = SystemMessageDBExpand::addSysMessage(*running, title, content,
                                                                   NSDate_Extensions::dateFromString(date),
                                                                   noticeType, false, messageId, withPin);
            if (ring) {
                running->media().playReceiveMsgBeen();
            }
        });
}

namespace {

// Finds the partner by the pin combined with the application id, or creates it. Passing the
// caller's write context on makes the new partner part of the same write as the message that needs
// it.
UserDB partnerRow(Session& session, store::WriteContext& w, const QString& pin, const QString& app) {
    if (auto user = w.findFirst(&UserDB::pin, sessionhelpers::getAppPin(pin, app))) {
        return *user;
    }
    return session.createUserWithPin(pin, QString(), 0, app, &w);
}

// A tip line in the partner's conversation, outside its normal message flow.
void createTraslateTip(Session& session, store::WriteContext& w, const QString& tipText, UserDB& partner,
                       const QDateTime& date) {
    MessageDB row;
    // The tip is made on this side and has no server number, so it carries 0.
    row.msgIdLL = 0;
    row.msgDate = date;
    row.showOwner = store::refTo(partner);
    row.isTransferMsg = 1;
    row.isTransferTip = true;
    row.setKind(MessageKind::TransferTip);
    w.insert(row);
    MessageTipDB tip;
    tip.tipContent = tipText;
    tip.tipDate = date;
    row.addTipDB(w, tip);
    // A note of the system is never counted unread nor answered automatically.
    session.attachMessage(w, partner, row, true, false);
}

} // namespace

// Adds two rows to the customer's conversation: the agent's own message as an echo, then
// receiveMsg as a tip. The echo's text comes from the user defaults, not from the first argument,
// which is ignored like the last one.
void IncomingChat::receiveEvaluateSendMsg(const QString&, const QString& receiveMsg, const QString& to,
                                          const QString& app, const QString&) {
    auto store = session_.store();
    if (!store) {
        return;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        UserDB customer = partnerRow(session_, w, to, app);
        auto me = session_.me(w);
        // Read once for both rows, so that the tip is exactly 1000 ms later than the echo. Two
        // separate readings would not fix that distance.
        const QDateTime now = clock_.now();
        MessageDB echo;
        echo.msgContent = UserDefaulManager::getLastVisitMessage();
        echo.msgDate = now;
        // Without a record of the agent the echo is still stored, only with no sender.
        if (me) {
            echo.sender = store::refTo(*me);
        }
        echo.toUser = store::refTo(customer);
        echo.showOwner = store::refTo(customer);
        echo.readed = true;
        echo.sendState = 0;
        echo.msgIdLL = 0;
        echo.setKind(MessageKind::Text);
        session_.attachMessage(w, customer, echo, false, false);
        // The tip sorts just after the echo.
        createTraslateTip(session_, w, receiveMsg, customer, now.addMSecs(1000));
        // Fetched after both rows were attached, so that this update starts from the record they
        // left and does not overwrite it with an older copy. The conversation ends up with nothing
        // unread and no draft mark.
        if (auto session = customer.lastMessageRecord(w)) {
            session->unReadCount = 0;
            session->isDraft = false;
            w.update(*session);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: evaluation confirmation for %1 not saved").arg(to));
    }
}

// Stores the transfer text as a message from the partner to the agent, under the server's number
// and date.
void IncomingChat::createTranferOutMessage(const QString& text, const UserDB& sender, const QString& date,
                                           qint64 msgId) {
    auto store = session_.store();
    if (!store) {
        return;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        // The sender passed in may be out of date, so its row is read again by id within this
        // write. If it is gone, the partner is found or created from the pin and application id
        // that the copy still holds.
        auto partner = w.get<UserDB>(sender.id);
        if (!partner) {
            partner =
                partnerRow(session_, w, sender.rawPin.value_or(QString()), sender.appID.value_or(QString()));
        }
        auto me = session_.me(w);
        MessageDB row;
        row.subMsgId = 0;
        row.msgContent = text;
        row.showOwner = store::refTo(*partner);
        row.sender = store::refTo(*partner);
        row.msgIdLL = msgId;
        if (me) {
            row.toUser = store::refTo(*me);
        }
        row.readed = true;
        row.msgDate = NSDate_Extensions::dateFromString(date);
        row.setKind(MessageKind::Text);
        // Already read: a transfer notice is not new to the agent.
        session_.attachMessage(w, *partner, row, true, false);
    });
    if (!saved) {
        Log::info(QStringLiteral("error: transfer message %1 not saved").arg(msgId));
    }
}

namespace {

// Writes the service's values into the card of the row with that client id. The row itself is written too:
// an open chat's list follows its rows, not their cards, and redraws the row with its filled card only for a
// change of the row.
// Nothing is written once the session that asked has ended: its store is not the next agent's.
void fillCard(const std::weak_ptr<Session>& asked, const QString& tmpId,
              const std::function<void(MessageExtendInfoDB&)>& fill) {
    // Called when the answer arrives, so the session is checked here and not when the request was
    // made. The strong pointer then keeps it alive until the write is done.
    const std::shared_ptr<Session> session = asked.lock();
    auto store = session && !session->ended() ? session->store() : nullptr;
    if (!store) {
        return;
    }
    const bool saved = store->write([&](store::WriteContext& w) {
        // The row or its card may be missing by the time the answer comes. Nothing is then
        // written, and this does not count as a failed save.
        auto row = w.findFirst(&MessageDB::msgTmpId, tmpId);
        auto card = row ? row->extendInfo(w) : std::nullopt;
        if (card) {
            fill(*card);
            w.update(*card);
            w.update(*row);
        }
    });
    if (!saved) {
        Log::info(QStringLiteral("error: card of %1 not saved").arg(tmpId));
    }
}

} // namespace

// Gives a row with a goods link an empty card within the caller's write, and asks the link service
// to fill it once that write is committed. Rows without such a link are left untouched.
void IncomingChat::createLinkMessage(store::WriteContext& w, MessageDB& row) {
    if (!row.hasGoodsLink()) {
        return;
    }
    MessageExtendInfoDB card;
    card.owerMsg = store::refTo(row);
    card.isChatInfo = false;
    w.insert(card);
    // Copied out of the row because the block below runs later, when the caller's row may no
    // longer exist.
    const QString url = row.msgContent.value_or(QString());
    const QString tmpId = row.msgTmpId.value_or(QString());
    // Asking only after the commit ensures that fillCard can find the row and card when the answer
    // comes, and that a write that fails sends no request. The session is checked again on the
    // main thread, as it may end in between.
    w.afterCommit([session = session_.weak_from_this(), url, tmpId] {
        dispatch::runOnMain([session, url, tmpId] {
            if (const auto running = session.lock(); running && !running->ended()) {
                running->incoming().getLinkInfoWithUrl(url, tmpId);
            }
        });
    });
}

// Asks for a product and copies the answer into the card of the message with that client id. On
// failure the card stays as it was and only the log tells.
void IncomingChat::getProductInfoWithPid(const QString& pid, const QString& tmpId) {
    HttpGetProductInfo::requestWithPId(
        session_.requestContext(), pid,
        [session = session_.weak_from_this(), tmpId](const QJsonValue& result) {
            // An answer that is not a JSON object becomes an empty one here, so the reads below
            // need no check of their own.
            const QJsonObject reply = result.toObject();
            // Capturing reply by reference works because fillCard runs the block before it
            // returns; a fillCard that deferred it would leave the reference dangling.
            fillCard(session, tmpId, [&](MessageExtendInfoDB& card) {
                card.msgPrice = getStringElementForKey(reply, QStringLiteral("price2"));
                card.msgTitle = getStringElementForKey(reply, QStringLiteral("name"));
                card.msgImage = getStringElementForKey(reply, QStringLiteral("imgurl"));
                card.msgUrl = getStringElementForKey(reply, QStringLiteral("url"));
            });
        },
        [pid](const auto&...) { Log::info(QStringLiteral("取得产品信息失败:%1").arg(pid)); });
}

// Fills an order's card in the same way as a product's, except that the order type serves as the
// title and no address is set. A failed request leaves the card unchanged, without a log line.
void IncomingChat::getOrderInfoWithOid(const QString& oid, const QString& customer, const QString& tmpId) {
    HttpGetOrderDetail::requestWithId(
        session_.requestContext(), oid, customer,
        [session = session_.weak_from_this(), tmpId](const QJsonValue& result) {
            const QJsonObject reply = result.toObject();
            fillCard(session, tmpId, [&](MessageExtendInfoDB& card) {
                card.msgPrice = getStringElementForKey(reply, QStringLiteral("orderPrice"));
                card.msgTitle = getStringElementForKey(reply, QStringLiteral("orderTypeName"));
                // The order time, read in the device's zone; a time that does not read back as written
                // (missing, malformed) leaves the card without one rather than showing the time of now.
                const QString time = getStringElementForKey(reply, QStringLiteral("otime"));
                const QDateTime date = NSDate_Extensions::dateFromString(time);
                // The format writes nineteen characters, so a time sent without its seconds,
                // sixteen characters long, cannot match and sets no date.
                if (NSDate_Extensions::ToNSString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss")) == time) {
                    card.msgDate = date;
                }
                const QJsonArray products = reply.value(QStringLiteral("products")).toArray();
                // The first product's picture stands for the whole order. The test is needed
                // because first() requires a non-empty array; an order without products keeps the
                // card's image as it was.
                if (!products.isEmpty()) {
                    card.msgImage =
                        getStringElementForKey(products.first().toObject(), QStringLiteral("imageUrl"));
                }
            });
        },
        [](const auto&...) {});
}

// The second half of createLinkMessage: the client id leads the answer back to the card stored
// there. If the service fails, that card remains, still without title, price or image.
void IncomingChat::getLinkInfoWithUrl(const QString& url, const QString& tmpId) {
    HttpGetLinkInfo::requestWithUrl(
        session_.requestContext(), url,
        [session = session_.weak_from_this(), tmpId](const QJsonValue& result) {
            const QJsonObject reply = result.toObject();
            fillCard(session, tmpId, [&](MessageExtendInfoDB& card) {
                card.msgPrice = getStringElementForKey(reply, QStringLiteral("price"));
                card.msgTitle = getStringElementForKey(reply, QStringLiteral("title"));
                card.msgImage = getStringElementForKey(reply, QStringLiteral("image"));
                card.msgUrl = getStringElementForKey(reply, QStringLiteral("url"));
            });
        },
        [url](const auto&...) { Log::info(QStringLiteral("GetLinkError:%1").arg(url)); });
}
