#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class MessageModel;
class Org_new_down;
class OrgGroupDB;
class Session;
namespace store {
class WriteContext;
} // namespace store

// Handlers of the messages that arrive after sign-in, one per message type, registered with the
// dispatcher by the protocol adaptor for the session they work for: what they store goes to that
// session's store, and what they hand on goes to that session's parts. Each runs on the socket queue,
// first checks the body's class and does nothing when it does not match.

// Chat traffic, acknowledgements and history.
void process_chat_message(Session& session, const std::shared_ptr<MessageModel>& model);
void process_staff_message(Session& session, const std::shared_ptr<MessageModel>& model);
void process_chat_leave_message(Session& session, const std::shared_ptr<MessageModel>& model);
void process_chat(Session& session, const std::shared_ptr<MessageModel>& model);
void process_send_sts_msg(Session& session, const std::shared_ptr<MessageModel>& model);
void process_send_web_msg(Session& session, const std::shared_ptr<MessageModel>& model);
void process_shop_message_ack(Session& session, const std::shared_ptr<MessageModel>& model);
void process_ack(Session& session, const std::shared_ptr<MessageModel>& model);
void process_msg_read_ack(Session& session, const std::shared_ptr<MessageModel>& model);
void process_chat_session_log(Session& session, const std::shared_ptr<MessageModel>& model);
void process_transfer_old_msg(Session& session, const std::shared_ptr<MessageModel>& model);

// A refused message, for its number or for carrying more than a message may (registered under
// MessageModelDispatcher::refusedType()): chat messages and notices, which are acknowledged once stored,
// are acknowledged; nothing is stored.
void process_refused_message(Session& session, const std::shared_ptr<MessageModel>& model);

// Presence, organisation tree and the agent's own profile and shop.
void process_status(Session& session, const std::shared_ptr<MessageModel>& model);
void process_status_sub(Session& session, const std::shared_ptr<MessageModel>& model);
void process_broadcast(Session& session, const std::shared_ptr<MessageModel>& model);
void process_org_new(Session& session, const std::shared_ptr<MessageModel>& model);
void process_get_user_info(Session& session, const std::shared_ptr<MessageModel>& model);
void process_get_waiter_info(Session& session, const std::shared_ptr<MessageModel>& model);
void process_check_aid(Session& session, const std::shared_ptr<MessageModel>& model);
// The organisation tree: the top group, then each group's users before its child groups, depth first.
void real_process_org_new(Session& session, qint32 level, const QString& app, const Org_new_down& body,
                          store::WriteContext& context);
void process_org_new_group(Session& session, const QJsonObject& group, const OrgGroupDB& parent, qint64 level,
                           const QString& app, store::WriteContext& context);
void process_org_new_user(Session& session, const QJsonObject& user, const OrgGroupDB& group,
                          const QString& app, store::WriteContext& context);

// Notices, evaluation and transfer.
void process_single_notice(Session& session, const std::shared_ptr<MessageModel>& model);
void process_vender_order_msg(Session& session, const std::shared_ptr<MessageModel>& model);
void process_unified_notice_message(Session& session, const std::shared_ptr<MessageModel>& model);
void process_get_notice_type(Session& session, const std::shared_ptr<MessageModel>& model);
void process_evaluate_request(Session& session, const std::shared_ptr<MessageModel>& model);
void process_chat_invite_evaluate(Session& session, const std::shared_ptr<MessageModel>& model);
void process_transfer_request_qw(Session& session, const std::shared_ptr<MessageModel>& model);
void process_transfer_in(Session& session, const std::shared_ptr<MessageModel>& model);

// Cards, customer marks, blacklist and server settings.
void process_get_card(Session& session, const std::shared_ptr<MessageModel>& model);
void process_get_customer_starred_flag(Session& session, const std::shared_ptr<MessageModel>& model);
void process_all_black_list(Session& session, const std::shared_ptr<MessageModel>& model);
void process_get_sys_setting(Session& session, const std::shared_ptr<MessageModel>& model);

// Runs the block in one save of the session's store on the calling thread; the
// completion, when given, runs afterwards on the main thread with whether the
// save committed. Without an open store nothing is saved and the completion
// reports failure.
void blockSave(Session& session, const std::function<void(store::WriteContext&)>& block,
               std::function<void(bool success)> completion = {});
