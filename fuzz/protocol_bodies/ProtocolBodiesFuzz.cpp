// The envelope and body readers on arbitrary bytes. The first byte picks one of the received types; the
// rest is read twice: as a whole line, and as the "body" of an envelope of that type, so that every body
// reader sees arbitrary JSON without the fuzzer having to find the type texts first. Whatever was read is
// written back, which must not fail either.
#include "protocol/MessageModel.h"

#include <cstdint>
#include <cstdlib>

namespace {

const char* const types[] = {
    "auth_result",
    "in",
    "server_msg",
    "failure",
    "chat",
    "send_web_msg",
    "send_sts_msg",
    "chat_leave_msg",
    "single_notice",
    "vender_order_msg",
    "unified_notice_message",
    "transfer_old_msg",
    "evaluate_request",
    "msg_read_ack",
    "msg_receive_ack",
    "transfer_request_qw",
    "shop_message_ack",
    "push_into_blacklist",
    "check_aid",
    "org",
    "all_black_list",
    "broadcast",
    "status_sub",
    "chat_message",
    "staff_message",
    "leave_msg",
    "org_new",
    "status",
    "get_waiter_info",
    "get_user_info",
    "ack",
    "search",
    "set_customer_starred_flag",
    "filter_key_word",
    "chat_session_log",
    "get_sys_setting",
    "chat_get_transfer_group",
    "chat_transfer_in",
    "chat_transfer_result",
    "get_notice_type",
    "chat_invite_evaluate",
    "get_card",
    "get_customer_starred_flag",
    "get_new_notice_type",
};

void readAndWrite(const QByteArray& line) {
    const auto model = MessageModel::fromLine(line);
    const QByteArray written = model->toLine();
    if (written.count('\n') != 1 || !written.endsWith('\n'))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* type = types[data[0] % std::size(types)];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    readAndWrite(rest);
    readAndWrite(QByteArray(R"({"type":")") + type + R"(","body":)" + rest + "}");
    return 0;
}
