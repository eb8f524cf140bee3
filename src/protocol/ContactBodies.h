#pragma once

#include "protocol/JsonNumber.h"
#include "protocol/SubMessageModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Bodies of presence, organisation tree, own profile and shop, colleague search and blacklist.

// One user of a "status" query.
class StatusUserItem {
public:
    bool serialize(const QJsonValue& value);
    QJsonObject deserialize() const; // "app", "pin"

    QString app;
    QString pin;
    QString ct;     // client type text; "pc" for a desktop client
    QString status; // presence code as text
};

// "status": presence query and reply, a list.
class StatusSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QList<StatusUserItem> users;
};

// One user of a "status_sub" subscription.
class StatusSubItem {
public:
    bool serialize(const QJsonValue& value);
    QJsonObject deserialize() const; // "uid", "app"

    QString uid; // user pin
    QString cpre;
    QString ap;
    qint64 wpre = -1;
    QString app; // application id
    qint64 ct = 0;
    qint64 ec = 0; // event code
    QString inf;   // presence code as text
};

// "status_sub": a list; an empty list sends no "body" key.
class StatusSubSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QList<StatusSubItem> statusList;
};

// "broadcast": a pushed presence change.
class BroadcastSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString uid;
    qint64 type = 0;
    QString cpre;
    QString ap;
    qint64 wpre = -1;
    QString app;
    qint64 ec = 0;
    qint64 ct = 0;
    qint64 inf = 0; // presence code
};

// "waiter_status_switch": {"s": the agent's new presence code}.
class WaiterStatusSwitchSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    qint64 s = 0;
};

class OrgUserItem {
public:
    bool serialize(const QJsonValue& value);
    QJsonObject deserialize() const;

    qint64 userid = 0; // "id"
    QString pin;
};

// One group of the old organisation tree, with its nested groups and users.
class OrgGroupItem {
public:
    bool serialize(const QJsonValue& value);
    QJsonObject deserialize() const;

    qint64 groupId = 0;         // "groupid"
    QString groupType;          // "groupType"
    QString groupName;          // "groupname"
    QList<OrgGroupItem> groups; // "group"
    QList<OrgUserItem> users;   // "users"
};

// "org": the old organisation tree, a list of groups.
class OrgSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QList<OrgGroupItem> groups;
};

// "org_new" as sent.
class Org_new_up : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    JsonNumber param; // id of the group asked for
    QString paramtype;
    JsonNumber pagesize;
    JsonNumber pagenum;
    QString order;
};

// "org_new" as received: one group with its users and nested groups as JSON.
class Org_new_down : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString groupType;
    JsonNumber groupid;
    QString groupname;
    QJsonValue users{QJsonValue::Undefined}; // objects with "pin" and "nickname"
    QJsonValue group{QJsonValue::Undefined}; // objects of the same shape as this body
    JsonNumber version;
};

// "get_user_info" as received: the whole body ("verified", "profile").
class GetUserInfo : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QJsonValue userDic{QJsonValue::Undefined};
};

// "set_user_info": {"profile": {...}} when there is a profile, an empty object otherwise.
class SetUserInfo : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    std::optional<QJsonObject> profile;
};

// "get_waiter_info" as received: the agent's shop.
class GetWaiterInfoSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    quint64 mallId = 0;
    qint64 mallType = 0;
    QString mallName;
    qint64 level = 0;
};

class ContactSearchItem {
public:
    bool serialize(const QJsonValue& value);
    QJsonObject deserialize() const;

    QString username;
    QString job;
    QString uid;
    JsonNumber orgId; // integer rule, kept as a number
    QString pinyin;
};

// "search": the request's texts out, the results in.
class SearchSubMsgModel : public SubMessageModel {
public:
    // A list gives one result per element, an object one result; anything else leaves the results.
    void serialize(const QJsonValue& body) override;
    // "app", "keyword", "venderId", each when not empty.
    QJsonValue deserialize() const override;

    QString app;
    QString keyword;
    QString venderId;
    QList<ContactSearchItem> searchReulsts;
};

class BlacklistItem {
public:
    bool serialize(const QJsonValue& value);
    QJsonObject deserialize() const;

    QString nickname;
    QString pin;
    QString app;
};

// "all_black_list" as received: a list.
class AllBlackListSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QList<BlacklistItem> blacklist;
};

// "push_into_blacklist", both ways.
class PushIntoBlacklistModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString pin;
    QString nickname;
    QString app;
};
