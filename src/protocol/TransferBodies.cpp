/*
 * Maps the bodies about handing a customer over to a group or a colleague, and about asking for an
 * evaluation, to and from JSON. Bodies with fixed keys use tables, the lists of groups and old
 * messages go through readList() and writeList() with a table for their items, and two group
 * answers are kept as the JSON value that came. The key spellings differ between similar messages,
 * so a row copied from one table to another may not fit.
 */
#include "protocol/TransferBodies.h"

#include "protocol/BodyFields.h"

using namespace Qt::StringLiterals;

namespace {

using GroupsUp = ChatGetTransferGroup_Up;
// The requests for groups and for a transfer to a group or a colleague name the application
// "cappId"; the transfer result, the incoming transfer and the evaluation request name it "appId".
const Field<GroupsUp> groupsUpFields[] = {
    {"customer"_L1, &GroupsUp::customer},
    {"cappId"_L1, &GroupsUp::cappId},
};

using ToGroup = ChatTransferGroup;
const Field<ToGroup> toGroupFields[] = {
    {"customer"_L1, &ToGroup::customer},
    {"cappId"_L1, &ToGroup::cappId},
    {"groupId"_L1, &ToGroup::groupId},
    {"reason"_L1, &ToGroup::reason},
};

using ToGroupUp = ChatTransferGroup_Up;
// Differs from the table above only in the group's key, "toGroupId" in place of "groupId". The two
// classes cannot stand in for each other, since the receiver finds the group by that key.
const Field<ToGroupUp> toGroupUpFields[] = {
    {"customer"_L1, &ToGroupUp::customer},
    {"cappId"_L1, &ToGroupUp::cappId},
    {"toGroupId"_L1, &ToGroupUp::toGroupId},
    {"reason"_L1, &ToGroupUp::reason},
};

using ToMate = ChatTransferPartern;
// The target here is a single colleague under "waiter", where the group tables carry a group id.
const Field<ToMate> toMateFields[] = {
    {"customer"_L1, &ToMate::customer},
    {"cappId"_L1, &ToMate::cappId},
    {"waiter"_L1, &ToMate::waiter},
    {"reason"_L1, &ToMate::reason},
};

using Result = ChatTransferResult;
const Field<Result> resultFields[] = {
    {"code"_L1, &Result::code},
    {"msg"_L1, &Result::msg},
    {"customer"_L1, &Result::customer},
    {"appId"_L1, &Result::appId},
};

using TransferIn = ChatTransferIn;
const Field<TransferIn> transferInFields[] = {
    {"customer"_L1, &TransferIn::customer},
    {"appId"_L1, &TransferIn::appId},
    {"waiter"_L1, &TransferIn::waiter},
    {"reason"_L1, &TransferIn::reason},
};

using User = TransferUserSubMsgModel;
// JSON keys are case-sensitive: "fromServerpin" has a capital S although its member has none,
// while "toserverpin" is all lower case. Making the two alike would lose one of the values.
const Field<User> transferUserFields[] = {
    {"webpin"_L1, &User::webpin},
    {"appId"_L1, &User::appId},
    {"toserverpin"_L1, &User::toserverpin},
    {"fromServerpin"_L1, &User::fromserverpin},
    {"pid"_L1, &User::pid},
    {"reason"_L1, &User::reason},
};

using RequestItem = TransferRequestQwItem;
const Field<RequestItem> requestItemFields[] = {
    {"groupId"_L1, &RequestItem::groupId},
    {"groupName"_L1, &RequestItem::groupName},
    {"status"_L1, &RequestItem::status},
    {"workTime"_L1, &RequestItem::workTime},
};

using OldMsg = TransferOldMsgItem;
// These rows describe one element of the old-message list, not a whole body.
const Field<OldMsg> oldMsgFields[] = {
    {"channel"_L1, &OldMsg::channel},         {"content"_L1, &OldMsg::content},
    {"created"_L1, &OldMsg::created},         {"sender"_L1, &OldMsg::sender},
    {"servicesend"_L1, &OldMsg::servicesend}, {"kind"_L1, &OldMsg::kind},
    {"duration"_L1, &OldMsg::duration},
};

using Evaluate = EvaluateRequestSubMsgModel;
// The code is read from an incoming message but never written, so a body that is read and sent on
// loses it.
const Field<Evaluate> evaluateFields[] = {
    {"msg"_L1, &Evaluate::msg},
    {"customer"_L1, &Evaluate::customer},
    {"code"_L1, &Evaluate::code, true, Out::Never},
    {"appId"_L1, &Evaluate::appId},
};

} // namespace

QW_TABLE_BODY(ChatGetTransferGroup_Up, groupsUpFields)

void ChatGetTransferGroup_Down::serialize(const QJsonValue& body) {
    // The value is kept whole, whatever its kind, so code that uses groups must check its shape
    // itself. An undefined body stays undefined, and deserialize() then gives no "body" key.
    groups = body;
}

QJsonValue ChatGetTransferGroup_Down::deserialize() const {
    return groups;
}

QW_TABLE_BODY(ChatTransferGroup, toGroupFields)
QW_TABLE_BODY(ChatTransferGroup_Up, toGroupUpFields)

void ChatTransferGroup_Down::serialize(const QJsonValue& body) {
    // Kept unchanged in the same way as the group answer above, with no check that it is a list.
    dataArray = body;
}

QJsonValue ChatTransferGroup_Down::deserialize() const {
    return dataArray;
}

QW_TABLE_BODY(ChatTransferPartern, toMateFields)
QW_TABLE_BODY(ChatTransferResult, resultFields)
QW_TABLE_BODY(ChatTransferIn, transferInFields)
QW_TABLE_BODY(TransferUserSubMsgModel, transferUserFields)
QW_TABLE_ITEM(TransferRequestQwItem, requestItemFields)

void TransferRequestQwSubMsgModel::serialize(const QJsonValue& body) {
    // The body is the list itself, with no object around it; each element is read through the item
    // table bound just above.
    readList(body, customerList);
}

QJsonValue TransferRequestQwSubMsgModel::deserialize() const {
    return writeList(customerList);
}

// An item gets its reading and writing from a separate macro, because it is an element of a list
// and not a message body of its own.
QW_TABLE_ITEM(TransferOldMsgItem, oldMsgFields)

void TransferOldMsgSubMsgModel::serialize(const QJsonValue& body) {
    readList(body, tranOlMsgList);
}

QJsonValue TransferOldMsgSubMsgModel::deserialize() const {
    return writeList(tranOlMsgList);
}

// One class serves two received types, "evaluate_request" and "chat_invite_evaluate", so a change
// to its table affects both.
QW_TABLE_BODY(EvaluateRequestSubMsgModel, evaluateFields)
