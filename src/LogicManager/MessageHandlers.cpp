#include "LogicManager/MessageHandlers.h"

#include "protocol/MessageModel.h"

void process_chat_message(const std::shared_ptr<MessageModel>&) {}
void process_staff_message(const std::shared_ptr<MessageModel>&) {}
void process_chat_leave_message(const std::shared_ptr<MessageModel>&) {}
void process_chat(const std::shared_ptr<MessageModel>&) {}
void process_send_sts_msg(const std::shared_ptr<MessageModel>&) {}
void process_send_web_msg(const std::shared_ptr<MessageModel>&) {}
void process_shop_message_ack(const std::shared_ptr<MessageModel>&) {}
void process_ack(const std::shared_ptr<MessageModel>&) {}
void process_msg_read_ack(const std::shared_ptr<MessageModel>&) {}
void process_chat_session_log(const std::shared_ptr<MessageModel>&) {}
void process_transfer_old_msg(const std::shared_ptr<MessageModel>&) {}
void process_status(const std::shared_ptr<MessageModel>&) {}
void process_status_sub(const std::shared_ptr<MessageModel>&) {}
void process_broadcast(const std::shared_ptr<MessageModel>&) {}
void process_org_new(const std::shared_ptr<MessageModel>&) {}
void process_get_user_info(const std::shared_ptr<MessageModel>&) {}
void process_get_waiter_info(const std::shared_ptr<MessageModel>&) {}
void process_check_aid(const std::shared_ptr<MessageModel>&) {}
void process_single_notice(const std::shared_ptr<MessageModel>&) {}
void process_vender_order_msg(const std::shared_ptr<MessageModel>&) {}
void process_unified_notice_message(const std::shared_ptr<MessageModel>&) {}
void process_get_notice_type(const std::shared_ptr<MessageModel>&) {}
void process_evaluate_request(const std::shared_ptr<MessageModel>&) {}
void process_chat_invite_evaluate(const std::shared_ptr<MessageModel>&) {}
void process_transfer_request_qw(const std::shared_ptr<MessageModel>&) {}
void process_transfer_in(const std::shared_ptr<MessageModel>&) {}
void process_get_card(const std::shared_ptr<MessageModel>&) {}
void process_get_customer_starred_flag(const std::shared_ptr<MessageModel>&) {}
void process_all_black_list(const std::shared_ptr<MessageModel>&) {}
void process_get_sys_setting(const std::shared_ptr<MessageModel>&) {}
