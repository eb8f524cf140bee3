/*
 * Converts acknowledgement lists and the conversation log between JSON and fields. An
 * acknowledgement list is read item by item into ackList and leaves either as a QJsonValue or
 * straight through a JsonLineWriter; both ways choose between mid and midText by the same test.
 * The received log is kept as one JSON value, while the sent one goes through a field table.
 */
#include "protocol/ReceiptBodies.h"

#include "platform/log/Log.h"
#include "protocol/BodyFields.h"
#include "protocol/JsonLineWriter.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {
const Field<ChatSessionLog_UP> sessionLogFields[] = {
    {"lastMsg"_L1, &ChatSessionLog_UP::lastMsg},
};
} // namespace

bool MsgReadRecvAckItem::serialize(const QJsonValue& value) {
    // An element that is not an object counts as read, with sender still empty, so the list reader
    // drops it and goes on to the next one.
    if (!value.isObject())
        return true;
    FieldReader reader(value.toObject());
    reader.text("send"_L1, sender);
    reader.integer("mid"_L1, mid);
    reader.text("app"_L1, app);
    return reader.ok();
}

QJsonObject MsgReadRecvAckItem::deserialize() const {
    QJsonObject out;
    QwShopProtocolUtils::qwSetObject(sender, "sender"_L1, out);
    QwShopProtocolUtils::qwSetObject(app, "app"_L1, out);
    // The number's text is wrapped into a list because a JSON document has an object or a list at
    // its top: 42 is parsed as [42] and element 0 is taken out. Text that does not parse gives an
    // empty list, whose element 0 is undefined, and inserting that leaves "mid" out.
    out.insert("mid"_L1, midText.isEmpty() ? QJsonValue(mid)
                                           : QJsonDocument::fromJson('[' + midText + ']').array().at(0));
    return out;
}

void MsgReadRecvAckSubMsgModel::serialize(const QJsonValue& body) {
    if (!body.isArray())
        return;
    // Cleared only once the body is known to be a list, so any other value leaves the earlier
    // items in place.
    ackList.clear();
    for (const QJsonValue& element : body.toArray()) {
        MsgReadRecvAckItem item;
        // A value that stops the reading ends the whole list: the items before it stay, this one
        // and those after it are not added.
        if (!item.serialize(element))
            return;
        if (item.sender.isEmpty()) {
            Log::info(u"error msg"_s);
            continue;
        }
        ackList.append(item);
    }
}

QJsonValue MsgReadRecvAckSubMsgModel::deserialize() const {
    QJsonArray out;
    for (const MsgReadRecvAckItem& item : ackList)
        out.append(item.deserialize());
    return out;
}

void MsgReadRecvAckSubMsgModel::write(JsonLineWriter& writer, QLatin1StringView key) const {
    // The same text as deserialize() gives: the keys in the order Qt keeps them, empty texts left out.
    writer.key(key);
    writer.beginArray();
    for (const MsgReadRecvAckItem& item : ackList) {
        writer.beginObject();
        writer.member("app"_L1, item.app);
        // A number too large for qint64 would become a double inside a QJsonValue and lose its low
        // digits; copying midText verbatim keeps them all.
        if (item.midText.isEmpty())
            writer.member("mid"_L1, QJsonValue(item.mid));
        else
            writer.verbatim("mid"_L1, item.midText);
        writer.member("sender"_L1, item.sender);
        writer.endObject();
    }
    writer.endArray();
}

QW_TABLE_BODY(ChatSessionLog_UP, sessionLogFields)

void ChatSessionLog_Down::serialize(const QJsonValue& body) {
    Messages = body;
}

QJsonValue ChatSessionLog_Down::deserialize() const {
    return Messages;
}
