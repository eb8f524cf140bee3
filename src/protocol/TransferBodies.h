#pragma once

#include "protocol/JsonNumber.h"
#include "protocol/SubMessageModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Bodies that move a customer's chat between agents, and service rating.

class ChatGetTransferGroup_Up : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString customer; // the customer's pin
    QString cappId;   // the customer's application id
};

// "chat_get_transfer_group" as received: the whole body, a list of {"name", "id"} in practice.
class ChatGetTransferGroup_Down : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QJsonValue groups{QJsonValue::Undefined};
};

// "chat_transfer_group" with the group under "groupId".
class ChatTransferGroup : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString customer;
    QString cappId;
    JsonNumber groupId;
    QString reason;
};

// "chat_transfer_group" with the group under "toGroupId".
class ChatTransferGroup_Up : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString customer;
    QString cappId;
    JsonNumber toGroupId;
    QString reason;
};

// A reply class that keeps the whole body; no type text yields it.
class ChatTransferGroup_Down : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QJsonValue dataArray{QJsonValue::Undefined};
};

// "chat_transfer_partern": transfer to a colleague.
class ChatTransferPartern : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString customer;
    QString cappId;
    QString waiter; // the colleague's pin
    QString reason;
};

// "chat_transfer_result".
class ChatTransferResult : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    JsonNumber code; // 1 = transferred
    QString msg;
    QString customer;
    QString appId;
};

// "chat_transfer_in": a colleague handed a customer over.
class ChatTransferIn : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString customer;
    QString appId;
    QString waiter;
    QString reason;
};

// "transfer_user"; "transfer_to_qwserver" has the same fields and writer.
class TransferUserSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString webpin; // the customer's pin
    QString appId = "im.cutomer";
    QString toserverpin;   // the receiving agent
    QString fromserverpin; // the handing agent, written as "fromServerpin"
    qint64 pid = 0;
    QString reason;
};

class TransferToQwServerSubMsgModel : public TransferUserSubMsgModel {};

class TransferRequestQwItem {
public:
    bool serialize(const QJsonValue& value);
    QJsonObject deserialize() const;

    qint64 groupId = 0;
    QString groupName;
    qint64 status = 0;
    QString workTime;
};

// "transfer_request_qw" as received: a list.
class TransferRequestQwSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QList<TransferRequestQwItem> customerList;
};

// One message of a transferred chat's history.
class TransferOldMsgItem {
public:
    bool serialize(const QJsonValue& value);
    QJsonObject deserialize() const;

    qint64 channel = 0;
    QString content;
    QString created;
    QString sender;
    bool servicesend = false;
    qint64 kind = 0;
    qint64 duration = 0;
};

// "transfer_old_msg": a list.
class TransferOldMsgSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QList<TransferOldMsgItem> tranOlMsgList;
};

// "chat_invite_evaluate" and "evaluate_request".
class EvaluateRequestSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override; // "msg", "customer", "appId"; never "code"

    QString msg;
    QString customer;
    qint64 code = 0;
    QString appId;
};
