#pragma once

#include "protocol/SubMessageModel.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// Bodies of read and receive receipts and of the recent-conversations log.

// One acknowledged message.
class MsgReadRecvAckItem {
public:
    // Reads "send" into sender, "mid", and "app" when present; false when a value stopped the reading.
    bool serialize(const QJsonValue& value);
    // {"sender", "app", each when not empty, and "mid"} (midText as Qt reads it).
    QJsonObject deserialize() const;

    QString sender; // pin of the message's sender
    QString app;    // the sender's application id
    qint64 mid = 0; // server message number
    // When not empty, written as "mid" in place of mid: the JSON text of a number as the server sent
    // it, for a message whose number mid cannot hold (MessageModel::refusedMid).
    QByteArray midText{};
};

// "msg_read_ack" and "msg_receive_ack": a list of items.
class MsgReadRecvAckSubMsgModel : public SubMessageModel {
public:
    // Only from a list; an item without a sender is dropped (logged as "error msg").
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;
    // Writes the list straight: marking every notice read acknowledges tens of thousands at once.
    void write(JsonLineWriter& writer, QLatin1StringView key) const override;

    QList<MsgReadRecvAckItem> ackList;
};

// "chat_session_log" as sent: {"lastMsg": "true"}.
class ChatSessionLog_UP : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QString lastMsg;
};

// "chat_session_log" as received: the whole body value, a list in practice.
class ChatSessionLog_Down : public SubMessageModel {
public:
    void serialize(const QJsonValue& body) override;
    QJsonValue deserialize() const override;

    QJsonValue Messages{QJsonValue::Undefined};
};
