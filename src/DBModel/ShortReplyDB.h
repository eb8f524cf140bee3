#pragma once

#include "platform/store/Entity.h"

class ShortReplyGroupDB;

// One quick-reply phrase in its group.
class ShortReplyDB {
public:
    static constexpr const char* entityName = "ShortReplyDB";
    static const store::EntityInfo<ShortReplyDB>& info();

    store::ObjectId id = 0;
    std::optional<QString> text;              // the phrase, with face codes
    std::optional<qint64> phaseId;            // server id
    std::optional<qint64> orderId;            // position within the group
    store::Ref<ShortReplyGroupDB> ownerGroup; // the group; inverse ShortReplyGroupDB::shortReplies
};
