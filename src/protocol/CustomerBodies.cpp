/*
 * Converts customer card and customer mark bodies between JSON and typed members. In these classes
 * serialize reads JSON into the members and deserialize builds JSON from them, the reverse of the
 * usual sense. The tables pair each key with a member and serve both directions, so changing a key
 * there changes what is read and what is sent.
 */
#include "protocol/CustomerBodies.h"

#include "protocol/BodyFields.h"
#include "protocol/JsonLineWriter.h"

using namespace Qt::StringLiterals;

namespace {

using CardItem = GetCardItem;
// Text and JsonNumber members share this table, so Field has to accept both kinds.
const Field<CardItem> cardItemFields[] = {
    {"pmpin"_L1, &CardItem::pmpin},
    {"app"_L1, &CardItem::app},
    {"pin"_L1, &CardItem::pin},
    {"sex"_L1, &CardItem::sex},
    {"nickname"_L1, &CardItem::nickname},
    {"avatar"_L1, &CardItem::avatar},
    {"signature"_L1, &CardItem::signature},
    {"grade"_L1, &CardItem::grade},
    {"country"_L1, &CardItem::country},
    {"province"_L1, &CardItem::province},
};

const Field<CustomerItem> customerFields[] = {
    {"pin"_L1, &CustomerItem::pin},
    {"appId"_L1, &CustomerItem::appId},
};

using FlagUp = Set_Customer_Flag_Up;
const Field<FlagUp> flagUpFields[] = {
    {"appId"_L1, &FlagUp::appId},
    {"pin"_L1, &FlagUp::pin},
    {"status"_L1, &FlagUp::status},
};

using FlagDown = Set_Customer_Flag_Down;
// Member pointers belong to one class, so this table repeats three keys of flagUpFields instead of
// sharing them.
const Field<FlagDown> flagDownFields[] = {
    {"appId"_L1, &FlagDown::appId},
    {"pin"_L1, &FlagDown::pin},
    {"status"_L1, &FlagDown::status},
    {"resultCode"_L1, &FlagDown::resultCode},
};

} // namespace

// Only the first element counts: of two cards in the list, the second is ignored. An empty list,
// or a body that is no list, leaves both members as they were.
void GetCard_Up::serialize(const QJsonValue& body) {
    const QJsonArray list = body.toArray();
    if (list.isEmpty())
        return;
    FieldReader reader(list.first().toObject());
    reader.text("app"_L1, appId);
    reader.text("pin"_L1, pin);
}

QJsonValue GetCard_Up::deserialize() const {
    // Both keys always travel, empty when unknown; the server reads the application id under "app".
    return QJsonArray{
        QJsonObject{{"app"_L1, appId.isNull() ? u""_s : appId}, {"pin"_L1, pin.isNull() ? u""_s : pin}}};
}

// Writes straight to the line the list that deserialize builds as a value, so keys and nesting
// must change in both together.
void GetCard_Up::write(JsonLineWriter& writer, QLatin1StringView key) const {
    writer.key(key);
    writer.beginArray();
    writer.beginObject();
    writer.field("app"_L1, appId);
    writer.field("pin"_L1, pin);
    writer.endObject();
    writer.endArray();
}

void GetCardItem::serialize(const QJsonValue& value) {
    readFields(value, *this, cardItemFields);
}

QJsonObject GetCardItem::deserialize() const {
    return writeFields(*this, cardItemFields);
}

void GetCard_Down::serialize(const QJsonValue& body) {
    // Card items are kept whatever they hold, so one that stops reading does not end the list.
    dataArray.clear();
    // A lone object becomes a list of one; null, a text or a number gives no items.
    const QJsonArray elements = body.isArray()    ? body.toArray()
                                : body.isObject() ? QJsonArray{body}
                                                  : QJsonArray();
    for (const QJsonValue& element : elements) {
        GetCardItem item;
        item.serialize(element);
        dataArray.append(item);
    }
}

QJsonValue GetCard_Down::deserialize() const {
    return writeList(dataArray);
}

QW_TABLE_ITEM(CustomerItem, customerFields)

void GetCustomerFlag_Up::serialize(const QJsonValue& body) {
    readList(body, Customers);
}

QJsonValue GetCustomerFlag_Up::deserialize() const {
    return writeList(Customers);
}

// Elements stay as raw JSON. A body that is no list leaves the earlier flags in place, whereas
// GetCard_Down clears its list first.
void GetCustomerFlag_Down::serialize(const QJsonValue& body) {
    if (body.isArray())
        flags = body.toArray();
}

QJsonValue GetCustomerFlag_Down::deserialize() const {
    return flags;
}

QW_TABLE_BODY(Set_Customer_Flag_Up, flagUpFields)
QW_TABLE_BODY(Set_Customer_Flag_Down, flagDownFields)
