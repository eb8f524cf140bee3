#pragma once

#include "platform/store/Entity.h"

class MessageDB;

// A goods or order card attached to a message.
class MessageExtendInfoDB {
public:
    static constexpr const char* entityName = "MessageExtendInfoDB";
    static const store::EntityInfo<MessageExtendInfoDB>& info();

    store::ObjectId id = 0;
    store::Ref<MessageDB> owerMsg;   // the row the card belongs to; inverse MessageDB::extendInfo
    std::optional<bool> isChatInfo;  // YES: reported by the customer's client; NO: built from a link
    std::optional<QString> msgPId;   // goods id
    std::optional<QString> msgOrder; // order id
    std::optional<QString> msgTitle;
    std::optional<QString> msgPrice;
    std::optional<QString> msgImage;
    std::optional<QString> msgUrl;
    std::optional<QDateTime> msgDate; // card date
};
