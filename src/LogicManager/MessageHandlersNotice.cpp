/*
 * Files three kinds of notice through fileNotice and brings evaluation invitations and incoming
 * transfers to the customer's chat. The notice handlers differ in which body fields supply title,
 * text and time; the number and the sender come from the surrounding message. An invitation is
 * handed on at once, whereas a transfer moves to the main thread, where the customer is looked up
 * or created before the tip is stored.
 */
#include "LogicManager/MessageHandlers.h"

#include "DBModel/UserDB.h"
#include "LogicManager/IncomingChat.h"
#include "LogicManager/Session.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/MessageModel.h"
#include "protocol/NoticeBodies.h"
#include "protocol/TransferBodies.h"

namespace {

QString senderPin(const std::shared_ptr<MessageModel>& model) {
    // A notice without a sender is still filed, under an empty pin.
    return model->from ? model->from->pin : QString();
}

} // namespace

void process_single_notice(Session& session, const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<SingleNoticeSubMsgModel>()) {
        session.incoming().fileNotice(body->title, body->summary, body->createdTime, body->nType, model->mid,
                                      senderPin(model));
    }
}

void process_vender_order_msg(Session& session, const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<VendorOrderMsgSubMsgModel>()) {
        // The title is fixed for order messages; the body supplies just the text.
        session.incoming().fileNotice(QStringLiteral("订单消息"), body->content, body->time, body->nType,
                                      model->mid, senderPin(model));
    }
}

void process_unified_notice_message(Session& session, const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<UnifiedNoticeMessageSubMsgModel>()) {
        // Filed under its nType; its type and source say nothing more here.
        session.incoming().fileNotice(body->title, body->content, body->time, body->nType, model->mid,
                                      senderPin(model));
    }
}

void process_get_notice_type(Session&, const std::shared_ptr<MessageModel>&) {
    // The notice types it lists change nothing here.
}

void process_evaluate_request(Session&, const std::shared_ptr<MessageModel>&) {
    Log::info(QStringLiteral("old evaluate request"));
}

void process_chat_invite_evaluate(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<EvaluateRequestSubMsgModel>();
    if (!body) {
        return;
    }
    // Without a customer there is no chat to store the invitation in; a row made for the empty pin
    // would show as a conversation with nobody.
    if (body->customer.isEmpty()) {
        Log::info(QStringLiteral("chat_invite_evaluate without a customer dropped"));
        return;
    }
    session.incoming().receiveEvaluateSendMsg(QString(), body->msg, body->customer, body->appId,
                                              model->datetime);
}

void process_transfer_request_qw(Session&, const std::shared_ptr<MessageModel>&) {}

void process_transfer_in(Session& session, const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<ChatTransferIn>();
    if (!body) {
        return;
    }
    // The customer is the key for the lookup and the creation below, so the transfer stops here
    // without one.
    if (body->customer.isEmpty()) {
        Log::info(QStringLiteral("chat_transfer_in without a customer dropped"));
        return;
    }
    // An empty reason selects the short sentence. The multi-argument arg() fills all places in one
    // pass, so a "%1" inside a name or reason stays plain text.
    const QString tip = body->reason.length() > 0
                            ? QStringLiteral("您的同事%1将客户%2转接给您,转接原因:%3")
                                  .arg(body->waiter, body->customer, body->reason)
                            : QStringLiteral("您的同事%1将客户%2转接给您!").arg(body->waiter, body->customer);
    // The lambda copies what it needs, since the message may be gone when it runs, and its weak
    // pointer does not prolong the session.
    dispatch::runOnMain([session = session.weak_from_this(), tip, customer = body->customer,
                         appId = body->appId, datetime = model->datetime] {
        const std::shared_ptr<Session> running = session.lock();
        // Checked on the main thread because the session can end while the task waits in the
        // queue.
        auto store = running && !running->ended() ? running->store() : nullptr;
        if (!store) {
            return;
        }
        auto user = store->main().findFirst(&UserDB::pin, sessionhelpers::getAppPin(customer, appId));
        if (!user) {
            // No organisation group and no open save exist here, hence group 0 and a null context.
            user = running->createUserWithPin(customer, QString(), 0, appId, nullptr);
        }
        running->incoming().createTranferOutMessage(tip, *user, datetime, 0);
    });
}
