/*
 * Maps the JSON bodies of system notices to typed members and back. The naming runs against habit:
 * serialize takes a received body in, and deserialize gives JSON out. Most bodies pair each key
 * with a member in a constant table, which one macro line per class turns into both methods;
 * GetNoticeType has no table and keeps its body whole.
 */
#include "protocol/NoticeBodies.h"

#include "protocol/BodyFields.h"

using namespace Qt::StringLiterals;

namespace {

using Single = SingleNoticeSubMsgModel;
const Field<Single> singleFields[] = {
    {"createdTime"_L1, &Single::createdTime},
    {"noticeId"_L1, &Single::noticeId},
    {"outNoticeId"_L1, &Single::outNoticeId},
    {"summary"_L1, &Single::summary},
    {"receiver"_L1, &Single::receiver},
    {"title"_L1, &Single::title},
    {"type"_L1, &Single::type},
    {"nType"_L1, &Single::nType},
    {"url"_L1, &Single::url},
};

using Order = VendorOrderMsgSubMsgModel;
// Keys are matched as spelled here, not by member name: "message_id" fills messageId and the
// all-lowercase "venderid" fills venderId.
const Field<Order> orderFields[] = {
    {"content"_L1, &Order::content}, {"message_id"_L1, &Order::messageId}, {"orderId"_L1, &Order::orderId},
    {"pin"_L1, &Order::pin},         {"revTime"_L1, &Order::revTime},      {"time"_L1, &Order::time},
    {"type"_L1, &Order::type},       {"nType"_L1, &Order::nType},          {"venderid"_L1, &Order::venderId},
};

using Unified = UnifiedNoticeMessageSubMsgModel;
const Field<Unified> unifiedFields[] = {
    {"title"_L1, &Unified::title}, {"content"_L1, &Unified::content}, {"receiver"_L1, &Unified::receiver},
    {"time"_L1, &Unified::time},   {"source"_L1, &Unified::source},   {"nType"_L1, &Unified::nType},
    {"type"_L1, &Unified::type},   {"buzId"_L1, &Unified::buzId},     {"extend"_L1, &Unified::extend},
    {"url"_L1, &Unified::url},
};

const Field<GetSysMsgType_Up> typesUpFields[] = {
    {"dataVersion"_L1, &GetSysMsgType_Up::dataVersion},
};

using TypesDown = GetSysMsgType_Down;
const Field<TypesDown> typesDownFields[] = {
    {"isLastVersion"_L1, &TypesDown::isLastVersion},
    {"dataVersion"_L1, &TypesDown::dataVersion},
    {"data"_L1, &TypesDown::data},
};

} // namespace

QW_TABLE_BODY(SingleNoticeSubMsgModel, singleFields)
QW_TABLE_BODY(VendorOrderMsgSubMsgModel, orderFields)
QW_TABLE_BODY(UnifiedNoticeMessageSubMsgModel, unifiedFields)

void GetNoticeType::serialize(const QJsonValue& body) {
    // Any JSON type is accepted unchecked, and a second call replaces the first body.
    notices = body;
}

QJsonValue GetNoticeType::deserialize() const {
    // Before serialize has run this is Undefined, not null; inserted into a QJsonObject, Undefined
    // leaves the key out.
    return notices;
}

QW_TABLE_BODY(GetSysMsgType_Up, typesUpFields)
QW_TABLE_BODY(GetSysMsgType_Down, typesDownFields)
