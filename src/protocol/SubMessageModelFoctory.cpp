/*
 * Turns a received message's type text into a new, empty body object of the matching class. The
 * constructor fills a hash from type text to creator function, and create() looks the type up and
 * calls the creator it finds; the caller then has the body read its JSON through serialize(). The
 * table does not change after construction, so lookups need no lock.
 */
#include "protocol/SubMessageModelFoctory.h"

#include "protocol/ChatBodies.h"
#include "protocol/ContactBodies.h"
#include "protocol/CustomerBodies.h"
#include "protocol/NoticeBodies.h"
#include "protocol/ReceiptBodies.h"
#include "protocol/SessionBodies.h"
#include "protocol/SettingBodies.h"
#include "protocol/TransferBodies.h"

namespace {
// Each class gets its own plain function with the same signature, which is what lets the table
// hold them as simple pointers. The class must derive from SubMessageModel and be constructible
// without arguments.
template <class T> std::shared_ptr<SubMessageModel> make() {
    return std::make_shared<T>();
}
} // namespace

const SubMessageModelFoctory& SubMessageModelFoctory::sharedInstance() {
    // A local static is initialised exactly once even when several threads arrive together; the
    // others wait until the table is filled.
    static const SubMessageModelFoctory factory;
    return factory;
}

SubMessageModelFoctory::SubMessageModelFoctory() {
    // A new received type needs a row here, or create() gives nullptr for it. Where a message has
    // separate classes for sending and receiving, the row names the receiving one, as
    // "chat_session_log" does with ChatSessionLog_Down. Several types may share a class:
    // "chat_leave_msg" and "leave_msg" both make a LeaveMessageSubMsgModel, and the two receipt
    // types both make a MsgReadRecvAckSubMsgModel. The type texts must differ from each other,
    // because inserting the same key again would silently replace the earlier creator.
    const std::pair<const char*, std::shared_ptr<SubMessageModel> (*)()> entries[] = {
        {"auth_result", make<AuthResultSubMsgModel>},
        {"in", make<InSubMsgModel>},
        {"server_msg", make<ServerMsgSubMsgModel>},
        {"failure", make<FailureSubMsgModel>},
        {"chat", make<ChatSubMsgModel>},
        {"send_web_msg", make<SendWebMsgSubMsgModel>},
        {"send_sts_msg", make<SendStsMsgSubMsgModel>},
        {"chat_leave_msg", make<LeaveMessageSubMsgModel>},
        {"single_notice", make<SingleNoticeSubMsgModel>},
        {"vender_order_msg", make<VendorOrderMsgSubMsgModel>},
        {"unified_notice_message", make<UnifiedNoticeMessageSubMsgModel>},
        {"transfer_old_msg", make<TransferOldMsgSubMsgModel>},
        {"evaluate_request", make<EvaluateRequestSubMsgModel>},
        {"msg_read_ack", make<MsgReadRecvAckSubMsgModel>},
        {"msg_receive_ack", make<MsgReadRecvAckSubMsgModel>},
        {"transfer_request_qw", make<TransferRequestQwSubMsgModel>},
        {"shop_message_ack", make<ShopMessageAckSubMsgModel>},
        {"push_into_blacklist", make<PushIntoBlacklistModel>},
        {"check_aid", make<CheckAidSubMsgModel>},
        {"org", make<OrgSubMsgModel>},
        {"all_black_list", make<AllBlackListSubMsgModel>},
        {"broadcast", make<BroadcastSubMsgModel>},
        {"status_sub", make<StatusSubSubMsgModel>},
        {"chat_message", make<ChatMessageSubMsgModel>},
        {"staff_message", make<StaffMessageSubMsgModel>},
        {"leave_msg", make<LeaveMessageSubMsgModel>},
        {"org_new", make<Org_new_down>},
        {"status", make<StatusSubMsgModel>},
        {"get_waiter_info", make<GetWaiterInfoSubMsgModel>},
        {"get_user_info", make<GetUserInfo>},
        {"ack", make<ACKSubModel>},
        {"search", make<SearchSubMsgModel>},
        {"set_customer_starred_flag", make<Set_Customer_Flag_Down>},
        {"filter_key_word", make<SubFilterKeyWordModelDown>},
        {"chat_session_log", make<ChatSessionLog_Down>},
        {"get_sys_setting", make<GetSysSetting_Down>},
        {"chat_get_transfer_group", make<ChatGetTransferGroup_Down>},
        {"chat_transfer_in", make<ChatTransferIn>},
        {"chat_transfer_result", make<ChatTransferResult>},
        {"get_notice_type", make<GetNoticeType>},
        {"chat_invite_evaluate", make<EvaluateRequestSubMsgModel>},
        {"get_card", make<GetCard_Down>},
        {"get_customer_starred_flag", make<GetCustomerFlag_Down>},
        {"get_new_notice_type", make<GetSysMsgType_Down>},
    };
    // Reserving room for all rows first avoids rehashing while the table is filled.
    table_.reserve(std::size(entries));
    for (const auto& [type, creator] : entries)
        table_.insert(QString::fromLatin1(type), SubMsgModelCreatorWrapper{creator});
}

std::shared_ptr<SubMessageModel> SubMessageModelFoctory::create(const QString& type) const {
    // The match is exact, including upper and lower case: "chat" is found, "Chat" is not.
    const auto it = table_.constFind(type);
    // Each call makes a separate object, so two messages of one type never share fields. Callers
    // must test for nullptr before using the result.
    return it == table_.cend() ? nullptr : it->creator();
}

QStringList SubMessageModelFoctory::types() const {
    // QHash gives its keys in no fixed order, so the sort is what makes the result the same from
    // run to run.
    QStringList list = table_.keys();
    list.sort();
    return list;
}
