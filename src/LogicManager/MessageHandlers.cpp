/*
 * Turns messages from the server into calls on the session's parts and into saves of its store.
 * Chat takes one of two helper paths: the current forms go to a handler picked by content kind,
 * the older forms go to the incoming part as plain text. Sending acks go to the outgoing part,
 * while read receipts, history and refused messages go to the incoming one. Cards and customer
 * marks are written through blockSave, one save for a whole list, and change users the store
 * already holds without creating new ones.
 */
#include "LogicManager/MessageHandlers.h"

#include "DBModel/LastMessageDB.h"
#include "DBModel/UserDB.h"
#include "LogicManager/ChatMessageHandler.h"
#include "LogicManager/ChatRequests.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/OutgoingChat.h"
#include "LogicManager/Session.h"
#include "Utility/NSDictionary_Extend.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/ChatBodies.h"
#include "protocol/ContactBodies.h"
#include "protocol/CustomerBodies.h"
#include "protocol/MessageModel.h"
#include "protocol/ReceiptBodies.h"
#include "protocol/SessionBodies.h"
#include "protocol/SettingBodies.h"
#include "protocol/TransferBodies.h"

namespace {

// The wait between handing over the history entries and announcing them, in milliseconds.
constexpr qint64 kSessionListPostDelayMs = 2000;

QString pinOf(const std::shared_ptr<MessageSourceModel>& source) {
    // A missing source gives an empty pin, so callers can compare the result without a null check
    // of their own.
    return source ? source->pin : QString();
}

QString appOf(const std::shared_ptr<MessageSourceModel>& source) {
    return source ? source->app : QString();
}

// The current chat forms: the handler of the content kind stores the message.
void handOverChat(Session& session, const std::shared_ptr<MessageModel>& model, const QString& type,
                  bool isLeaveMsg) {
    // A content kind without a handler gives null, and the message then goes no further.
    auto handler = session.incoming().createHandler(type);
    if (!handler) {
        return;
    }
    // Set before process(), which is given the model alone and so cannot learn of the flag from
    // its arguments.
    handler->setIsLeaveMsg(isLeaveMsg);
    handler->process(model);
}

// The older text forms: the partner is the receiver when the agent sent it, else the sender.
void handOverOldText(Session& session, const std::shared_ptr<MessageModel>& model, const QString& text,
                     bool isMate) {
    // Both sides are lowered so that letter case cannot hide the agent's own pin. With session pin
    // "Shop1", a message from "shop1" to "Buyer" gets the owner "buyer"; the answer from "Buyer"
    // gets the same owner.
    const QString from = pinOf(model->from).toLower();
    const QString to = pinOf(model->to).toLower();
    const QString owner = from == session.pin().toLower() ? to : from;
    session.incoming().receiveTextMessage(text, static_cast<qint32>(model->mid), from, to, owner,
                                          model->datetime, isMate, 0, false);
}

// Wire mark codes: 1 starred, stored as 3; 2 ticked, stored as 2; anything else unmarked.
int storedMark(qint64 status) {
    switch (status) {
    case 1:
        return 3;
    case 2:
        return 2;
    default:
        return 0;
    }
}

} // namespace

void blockSave(Session& session, const std::function<void(store::WriteContext&)>& block,
               std::function<void(bool success)> completion) {
    auto store = session.store();
    // The block has run by the time this line ends, so handlers may pass blocks that capture their
    // locals by reference. A null store skips the write and leaves success false.
    const bool success = store && store->write(block);
    if (!store) {
        session.droppedWithoutStore(QStringLiteral("saves"));
    }
    if (completion) {
        // Queued after success and failure alike, so the completion has to look at its argument.
        // It may run after the caller has returned and must own what it captures.
        dispatch::runOnMain([completion = std::move(completion), success] { completion(success); });
    }
}

// ---- Chat traffic ----

void process_chat_message(Session& session, const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<ChatMessageSubMsgModel>()) {
        handOverChat(session, model, body->type, false);
    }
}

void process_staff_message(Session& session, const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<StaffMessageSubMsgModel>()) {
        handOverChat(session, model, body->type, false);
    }
}

void process_chat_leave_message(Session& session, const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<LeaveMessageSubMsgModel>()) {
        // The flag is all that sets this path apart from ordinary chat.
        handOverChat(session, model, body->type, true);
    }
}

void process_refused_message(Session& session, const std::shared_ptr<MessageModel>& model) {
    if (!model->refused()) {
        return;
    }
    // A chat message is acknowledged under its partner, as the chat handlers acknowledge what they store:
    // the sender of a message to the agent, else its addressee.
    const QString& type = model->type;
    // The model still carries the type it arrived with, and that decides how it is acknowledged.
    // Types outside these two groups get no acknowledgement here.
    if (type == QLatin1String("chat_message") || type == QLatin1String("staff_message") ||
        type == QLatin1String("chat_leave_msg")) {
        // For agent "a1", a message from "c7" to "a1" is acknowledged under "c7", and so is one
        // from "a1" to "c7".
        const bool toAgent = pinOf(model->to) == session.pin();
        const auto& partner = toAgent ? model->from : model->to;
        session.incoming().acknowledgeRefused(*model, pinOf(partner), appOf(partner));
    } else if (type == QLatin1String("single_notice") || type == QLatin1String("vender_order_msg") ||
               type == QLatin1String("unified_notice_message")) {
        // Notices go under the sender's pin but with the fixed notice app, not the app named in
        // the message.
        session.incoming().acknowledgeRefused(*model, pinOf(model->from), IncomingChat::noticeAckApp());
    }
}

void process_chat(Session& session, const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<ChatSubMsgModel>()) {
        // A body without msgtext is still handed on, with an empty text.
        handOverOldText(session, model, body->msgtext ? body->msgtext->d : QString(), false);
    }
}

void process_send_sts_msg(Session& session, const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<SendStsMsgSubMsgModel>()) {
        Log::info(QStringLiteral("adaptor:收到同事消息"));
        handOverOldText(session, model, body->msg_d, true);
    }
}

void process_send_web_msg(Session&, const std::shared_ptr<MessageModel>&) {
    Log::info(QStringLiteral("老协议，放弃"));
}

void process_shop_message_ack(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<ShopMessageAckSubMsgModel>();
    if (!body) {
        return;
    }
    // Heartbeat and blacklist acks pass in silence; a type not named here leaves a log line.
    if (body->type == QLatin1String("waiter_status_switch")) {
        Log::info(QStringLiteral("waiter_status_switch ack"));
    } else if (body->type != QLatin1String("client_heartbeat") &&
               body->type != QLatin1String("push_into_blacklist")) {
        Log::info(QStringLiteral("消息类型未处理:%1").arg(body->type));
    }
}

void process_ack(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<ACKSubModel>();
    // A missing body becomes an empty type, which ends in the log branch below instead of being
    // taken for a chat ack.
    const QString type = body ? body->type : QString();
    if (type == QLatin1String("chat_message") || type == QLatin1String("staff_message")) {
        session.outgoing().recevieMsgAck(model->mid, model->messageId, model->datetime);
    } else if (type != QLatin1String("client_heartbeat")) {
        Log::info(QStringLiteral("other ack type:%1").arg(type));
    }
}

void process_msg_read_ack(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<MsgReadRecvAckSubMsgModel>();
    if (!body) {
        return;
    }
    for (const auto& item : body->ackList) {
        // One message can carry several receipts; an entry without a sender names no chat and is
        // skipped, while the rest still count.
        if (!item.sender.isEmpty()) {
            session.incoming().receiveReadMsgAck(item.sender, item.mid, item.app);
        }
    }
}

void process_chat_session_log(Session& session, const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<ChatSessionLog_Down>()) {
        for (const auto& entry : body->Messages.toArray()) {
            session.incoming().dealRemoteMsg(getDicElementForKey(entry.toObject(), QStringLiteral("message")),
                                             true, std::nullopt);
        }
    }
    // The session is held weakly: if it is gone when the delay of 2000 ms runs out, nothing is
    // announced, and the timer does not keep it alive.
    dispatch::runOnMainAfter(kSessionListPostDelayMs, [weak = session.weak_from_this()] {
        if (const std::shared_ptr<Session> owner = weak.lock()) {
            owner->announceRemoteSessionsStored();
        }
    });
}

void process_transfer_old_msg(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<TransferOldMsgSubMsgModel>();
    if (!body) {
        return;
    }
    // The items are rebuilt as JSON objects because receiveTranslateMsg takes an array of them;
    // servicesend changes from a flag to 1 or 0 on the way.
    QJsonArray list;
    for (const auto& item : body->tranOlMsgList) {
        list.append(QJsonObject{{QStringLiteral("channel"), item.channel},
                                {QStringLiteral("content"), item.content},
                                {QStringLiteral("created"), item.created},
                                {QStringLiteral("sender"), item.sender},
                                {QStringLiteral("servicesend"), item.servicesend ? 1 : 0},
                                {QStringLiteral("kind"), item.kind},
                                {QStringLiteral("duration"), item.duration}});
    }
    // An empty history is not handed on.
    if (!list.isEmpty()) {
        session.incoming().receiveTranslateMsg(list, pinOf(model->from));
    }
}

// ---- Cards, customer marks, blacklist and settings ----

void process_get_card(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<GetCard_Down>();
    if (!body) {
        return;
    }
    blockSave(session, [&](store::WriteContext& w) {
        for (const auto& item : body->dataArray) {
            // Users are keyed by pin and app together, so the same pin under two apps means two
            // records. A card for an unknown user is skipped.
            auto user = w.findFirst(&UserDB::pin, sessionhelpers::getAppPin(item.pin, item.app));
            if (!user) {
                continue;
            }
            user->sex = item.sex.toInteger();
            // An empty nickname keeps the stored name. The other fields have no such guard and
            // take the card's value as it is.
            if (!item.nickname.isEmpty()) {
                user->rename(w, item.nickname);
            }
            user->headImg = item.avatar;
            user->sign = item.signature;
            user->grade = item.grade.toInteger();
            user->province = item.province.toInteger();
            // The assignments above change the loaded object; this call hands them to the save.
            w.update(*user);
        }
    });
}

void process_get_customer_starred_flag(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<GetCustomerFlag_Down>();
    if (!body) {
        return;
    }
    blockSave(session, [&](store::WriteContext& w) {
        for (const auto& entry : body->flags) {
            const QJsonObject flag = entry.toObject();
            // Status 1 becomes 3 and status 2 stays 2. Any other code, say 5, becomes 0, so the
            // customer ends up unmarked.
            const int mark = storedMark(getIntegerElementForKey(flag, QStringLiteral("status")));
            const QString key =
                sessionhelpers::getAppPin(getStringElementForKey(flag, QStringLiteral("pin")),
                                          getStringElementForKey(flag, QStringLiteral("appId")));
            auto user = w.findFirst(&UserDB::pin, key);
            if (!user) {
                continue;
            }
            user->setUserMarkState(w, mark);
            // A customer may have no conversation yet; then the mark is set and there is no row to
            // refresh.
            if (auto conversation = user->lastMessageRecord(w)) {
                conversation->updateUI(w);
            }
        }
    });
}

void process_all_black_list(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<AllBlackListSubMsgModel>();
    if (!body) {
        return;
    }
    // The entries are given no app of their own here, so the whole list takes the sender's.
    const QString app = appOf(model->from);
    QJsonArray list;
    for (const auto& item : body->blacklist) {
        list.append(QJsonObject{{QStringLiteral("pin"), item.pin},
                                {QStringLiteral("nick"), item.nickname},
                                {QStringLiteral("appId"), app}});
    }
    // Passed on even when empty, so the receiver also learns of a blacklist with nobody on it.
    session.requests().receiveBlackList(list);
}

void process_get_sys_setting(Session&, const std::shared_ptr<MessageModel>&) {
    // The value that matters arrives through the reply block of the request sent after sign-in.
}
