/*
 * Converts bodies that are mainly flat objects or lists of items. Flat ones are driven by the
 * field tables through the QW_TABLE macros, while list bodies hand their items to readList and
 * writeList. Methods are written out where a body nests lists, keeps raw JSON or may come in two
 * shapes. The list readers differ on failure: the "status" and "search" bodies read into a local
 * list and replace the member only on success, the others read straight into the member.
 */
#include "protocol/ContactBodies.h"

#include "protocol/BodyFields.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// One item class serves both query and reply, so "ct" and "status" are taken from a reply but left
// out when the item is written.
const Field<StatusUserItem> statusUserFields[] = {
    {"app"_L1, &StatusUserItem::app},
    {"pin"_L1, &StatusUserItem::pin},
    {"ct"_L1, &StatusUserItem::ct, true, Out::Never},
    {"status"_L1, &StatusUserItem::status, true, Out::Never},
};

const Field<StatusSubItem> statusSubFields[] = {
    {"uid"_L1, &StatusSubItem::uid},
    {"cpre"_L1, &StatusSubItem::cpre, true, Out::Never},
    {"ap"_L1, &StatusSubItem::ap, true, Out::Never},
    {"wpre"_L1, &StatusSubItem::wpre, true, Out::Never},
    {"app"_L1, &StatusSubItem::app},
    {"ct"_L1, &StatusSubItem::ct, true, Out::Never},
    {"ec"_L1, &StatusSubItem::ec, true, Out::Never},
    {"inf"_L1, &StatusSubItem::inf, true, Out::Never},
};

using Broadcast = BroadcastSubMsgModel;
const Field<Broadcast> broadcastFields[] = {
    {"uid"_L1, &Broadcast::uid}, {"type"_L1, &Broadcast::type}, {"cpre"_L1, &Broadcast::cpre},
    {"ap"_L1, &Broadcast::ap},   {"wpre"_L1, &Broadcast::wpre}, {"app"_L1, &Broadcast::app},
    {"ec"_L1, &Broadcast::ec},   {"ct"_L1, &Broadcast::ct},     {"inf"_L1, &Broadcast::inf},
};

const Field<WaiterStatusSwitchSubMsgModel> waiterStatusFields[] = {
    {"s"_L1, &WaiterStatusSwitchSubMsgModel::s},
};

const Field<OrgUserItem> orgUserFields[] = {
    {"id"_L1, &OrgUserItem::userid},
    {"pin"_L1, &OrgUserItem::pin},
};

// Covers only the group's own values; the nested "group" and "users" lists are handled in
// OrgGroupItem's methods.
const Field<OrgGroupItem> orgGroupFields[] = {
    {"groupid"_L1, &OrgGroupItem::groupId},
    {"groupType"_L1, &OrgGroupItem::groupType},
    {"groupname"_L1, &OrgGroupItem::groupName},
};

using OrgUp = Org_new_up;
const Field<OrgUp> orgUpFields[] = {
    {"param"_L1, &OrgUp::param},     {"paramtype"_L1, &OrgUp::paramtype}, {"pagesize"_L1, &OrgUp::pagesize},
    {"pagenum"_L1, &OrgUp::pagenum}, {"order"_L1, &OrgUp::order},
};

using OrgDown = Org_new_down;
const Field<OrgDown> orgDownFields[] = {
    {"groupType"_L1, &OrgDown::groupType}, {"groupid"_L1, &OrgDown::groupid},
    {"groupname"_L1, &OrgDown::groupname}, {"users"_L1, &OrgDown::users},
    {"group"_L1, &OrgDown::group},         {"version"_L1, &OrgDown::version},
};

using WaiterInfo = GetWaiterInfoSubMsgModel;
const Field<WaiterInfo> waiterInfoFields[] = {
    {"mallId"_L1, &WaiterInfo::mallId},
    {"mallType"_L1, &WaiterInfo::mallType},
    {"mallName"_L1, &WaiterInfo::mallName},
    {"level"_L1, &WaiterInfo::level},
};

const Field<ContactSearchItem> searchItemFields[] = {
    {"username"_L1, &ContactSearchItem::username},
    {"job"_L1, &ContactSearchItem::job},
    {"uid"_L1, &ContactSearchItem::uid},
    // "orgId" is read by the integer rule (see serialize) but written as the number it holds.
    {"orgId"_L1, &ContactSearchItem::orgId, false},
    {"pinyin"_L1, &ContactSearchItem::pinyin},
};

using Search = SearchSubMsgModel;
const Field<Search> searchFields[] = {
    {"app"_L1, &Search::app},
    {"keyword"_L1, &Search::keyword},
    {"venderId"_L1, &Search::venderId},
};

const Field<BlacklistItem> blacklistFields[] = {
    {"nickname"_L1, &BlacklistItem::nickname},
    {"pin"_L1, &BlacklistItem::pin},
    {"app"_L1, &BlacklistItem::app},
};

using PushBlacklist = PushIntoBlacklistModel;
const Field<PushBlacklist> pushBlacklistFields[] = {
    {"pin"_L1, &PushBlacklist::pin},
    {"nickname"_L1, &PushBlacklist::nickname},
    {"app"_L1, &PushBlacklist::app},
};

} // namespace

QW_TABLE_ITEM(StatusUserItem, statusUserFields)

void StatusSubMsgModel::serialize(const QJsonValue& body) {
    // The list is kept only when every element could be read.
    QList<StatusUserItem> read;
    // A body that is not an array leaves the earlier users in place.
    if (body.isArray() && readList(body, read))
        users = std::move(read);
}

QJsonValue StatusSubMsgModel::deserialize() const {
    return writeList(users);
}

QW_TABLE_ITEM(StatusSubItem, statusSubFields)

void StatusSubSubMsgModel::serialize(const QJsonValue& body) {
    // Reads straight into the member and drops the result, so after a failure the list is whatever
    // readList left there.
    readList(body, statusList);
}

QJsonValue StatusSubSubMsgModel::deserialize() const {
    // Inserting an Undefined value into a QJsonObject removes the key, whereas an empty array
    // would be sent as a value.
    if (statusList.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return writeList(statusList);
}

QW_TABLE_BODY(BroadcastSubMsgModel, broadcastFields)
QW_TABLE_BODY(WaiterStatusSwitchSubMsgModel, waiterStatusFields)
QW_TABLE_ITEM(OrgUserItem, orgUserFields)

bool OrgGroupItem::serialize(const QJsonValue& value) {
    // An element that is not an object is no failure: it gives a group with default values and the
    // rest of the list is still read.
    if (!value.isObject())
        return true;
    const QJsonObject object = value.toObject();
    // Reads the tree depth first, since readList on "group" comes back to this method for the
    // nested groups. The && chain stops at the first failure, so a bad subgroup means this group's
    // users are not read, and the false travels up to the parent.
    return readFields(object, *this, orgGroupFields) && readList(object.value("group"_L1), groups) &&
           readList(object.value("users"_L1), users);
}

QJsonObject OrgGroupItem::deserialize() const {
    // The two lists are added whether or not they hold anything; the recursion through writeList
    // ends at groups without subgroups.
    QJsonObject out = writeFields(*this, orgGroupFields);
    out.insert("group"_L1, writeList(groups));
    out.insert("users"_L1, writeList(users));
    return out;
}

void OrgSubMsgModel::serialize(const QJsonValue& body) {
    readList(body, groups);
}

QJsonValue OrgSubMsgModel::deserialize() const {
    return writeList(groups);
}

QW_TABLE_BODY(Org_new_up, orgUpFields)
QW_TABLE_BODY(Org_new_down, orgDownFields)

void GetUserInfo::serialize(const QJsonValue& body) {
    // Kept as received, without a check of its type, so deserialize gives back the same value.
    userDic = body;
}

QJsonValue GetUserInfo::deserialize() const {
    return userDic;
}

void SetUserInfo::serialize(const QJsonValue& body) {
    const QJsonValue value = body.toObject().value("profile"_L1);
    // A missing or null "profile" leaves the member as it was. An empty object does count as a
    // profile and is written as {"profile": {}}.
    if (value.isObject())
        profile = value.toObject();
}

QJsonValue SetUserInfo::deserialize() const {
    QJsonObject out;
    if (profile)
        out.insert("profile"_L1, *profile);
    return out;
}

QW_TABLE_BODY(GetWaiterInfoSubMsgModel, waiterInfoFields)

bool ContactSearchItem::serialize(const QJsonValue& value) {
    if (!value.isObject())
        return true;
    FieldReader reader(value.toObject());
    reader.text("username"_L1, username);
    reader.text("job"_L1, job);
    reader.text("uid"_L1, uid);
    // The number goes through a local because the member is a JsonNumber and the reader's integer
    // rule fills a qint64. It is copied only after the ok() test, so a failed read does not
    // overwrite orgId with 0.
    qint64 id = 0;
    reader.integer("orgId"_L1, id);
    if (!reader.ok())
        return false;
    orgId = id;
    reader.text("pinyin"_L1, pinyin);
    return reader.ok();
}

QJsonObject ContactSearchItem::deserialize() const {
    return writeFields(*this, searchItemFields);
}

void SearchSubMsgModel::serialize(const QJsonValue& body) {
    // The results are kept only when every element could be read.
    QList<ContactSearchItem> read;
    // An array with an unreadable element fails this test and is no object either, so the earlier
    // results stay.
    if (body.isArray() && readList(body, read)) {
        searchReulsts = std::move(read);
    } else if (body.isObject()) {
        // A lone object replaces the results with a list of one instead of being added to them. It
        // is read into a local first, so a failure changes nothing.
        ContactSearchItem item;
        if (item.serialize(body))
            searchReulsts = {item};
    }
}

QJsonValue SearchSubMsgModel::deserialize() const {
    // The table holds just the request's texts, so results from an earlier answer are not sent
    // along with a new query.
    return writeFields(*this, searchFields);
}

QW_TABLE_ITEM(BlacklistItem, blacklistFields)

void AllBlackListSubMsgModel::serialize(const QJsonValue& body) {
    readList(body, blacklist);
}

QJsonValue AllBlackListSubMsgModel::deserialize() const {
    // Unlike "status_sub", an empty list has no special case here and goes through writeList too.
    return writeList(blacklist);
}

QW_TABLE_BODY(PushIntoBlacklistModel, pushBlacklistFields)
