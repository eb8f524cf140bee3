#pragma once

#include "protocol/JsonNumber.h"
#include "protocol/SubMessageModel.h"

#include <QString>

// Bodies of pushed system notices and the notice-type tables.

// "single_notice".
class SingleNoticeSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString createdTime;
    qint64 noticeId = 0;
    qint64 outNoticeId = -1; // stays -1 only when the body is not an object
    QString summary;
    QString receiver;
    QString title;
    qint64 type = 0;
    qint64 nType = 0;
    QString url;
};

// "vender_order_msg": an order notice.
class VendorOrderMsgSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString content;
    QString messageId; // "message_id"
    QString orderId;
    QString pin;
    QString revTime;
    QString time;
    qint64 type = 0;
    qint64 nType = 0;
    QString venderId; // "venderid"
};

// "unified_notice_message".
class UnifiedNoticeMessageSubMsgModel : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString title;
    QString content;
    QString receiver;
    QString time;
    qint64 source = 0;
    qint64 nType = 0;
    qint64 type = 0;
    QString buzId;
    QString extend;
    QString url;
};

// "get_notice_type" as received: the whole body, a list in practice.
class GetNoticeType : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QJsonValue notices{QJsonValue::Undefined};
};

// "get_new_notice_type" as sent.
class GetSysMsgType_Up : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString dataVersion; // version of the table the client holds
};

// "get_new_notice_type" as received.
class GetSysMsgType_Down : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    JsonNumber isLastVersion; // non-zero: the client's table is current
    QString dataVersion;
    QJsonValue data{
        QJsonValue::Undefined}; // objects with "msgName", "subMsgName", "icon", "type", "goupType"
};
