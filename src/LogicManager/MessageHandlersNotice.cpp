#include "LogicManager/MessageHandlers.h"
#include "LogicManager/Session.h"

#include "DBModel/UserDB.h"
#include "DBModel/UserStore.h"
#include "LogicManager/ChatLogic.h"
#include "LogicManager/LogicManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/log/Log.h"
#include "platform/store/Store.h"
#include "protocol/MessageModel.h"
#include "protocol/NoticeBodies.h"
#include "protocol/TransferBodies.h"

namespace {

QString senderPin(const std::shared_ptr<MessageModel>& model) {
    return model->from ? model->from->pin : QString();
}

} // namespace

void process_single_notice(const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<SingleNoticeSubMsgModel>()) {
        ChatLogic::shared()->receiveSingleNotice(body->title, body->summary, body->createdTime, body->nType,
                                                 model->mid, senderPin(model));
    }
}

void process_vender_order_msg(const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<VendorOrderMsgSubMsgModel>()) {
        ChatLogic::shared()->receiveOrderNotice(QStringLiteral("订单消息"), body->content, body->time,
                                                body->nType, model->mid, senderPin(model));
    }
}

void process_unified_notice_message(const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<UnifiedNoticeMessageSubMsgModel>()) {
        ChatLogic::shared()->receiveUnifiedNotice(body->title, body->content, body->time, body->type,
                                                  body->source, body->nType, model->mid, senderPin(model));
    }
}

void process_get_notice_type(const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<GetNoticeType>()) {
        ChatLogic::shared()->getMessageFromHttp(body->notices);
    }
}

void process_evaluate_request(const std::shared_ptr<MessageModel>&) {
    Log::info(QStringLiteral("old evaluate request"));
}

void process_chat_invite_evaluate(const std::shared_ptr<MessageModel>& model) {
    if (auto body = model->body<EvaluateRequestSubMsgModel>()) {
        ChatLogic::shared()->receiveEvaluateSendMsg(QString(), body->msg, body->customer, body->appId,
                                                    model->datetime);
    }
}

void process_transfer_request_qw(const std::shared_ptr<MessageModel>&) {}

void process_transfer_in(const std::shared_ptr<MessageModel>& model) {
    auto body = model->body<ChatTransferIn>();
    if (!body) {
        return;
    }
    if (body->customer.isEmpty()) {
        Log::info(QStringLiteral("chat_transfer_in without a customer dropped"));
        return;
    }
    const QString tip = body->reason.length() > 0
                            ? QStringLiteral("您的同事%1将客户%2转接给您,转接原因:%3")
                                  .arg(body->waiter, body->customer, body->reason)
                            : QStringLiteral("您的同事%1将客户%2转接给您!").arg(body->waiter, body->customer);
    dispatch::runOnMain([tip, customer = body->customer, appId = body->appId, datetime = model->datetime] {
        auto store = Session::currentStore();
        if (!store) {
            return;
        }
        auto& manager = LogicManager::sharedLogicManager();
        auto user = store->main().findFirst(&UserDB::pin, LogicManager::getAppPin(customer, appId));
        if (!user) {
            user = manager.createUserWithPin(customer, QString(), 0, appId, nullptr);
        }
        ChatLogic::shared()->createTranferOutMessage(tip, *user, datetime, 0);
    });
}
