#pragma once

#include "platform/store/Entity.h"

// One quick-reply group.
class ShortReplyGroupDB {
public:
    static constexpr const char* entityName = "ShortReplyGroupDB";
    static const store::EntityInfo<ShortReplyGroupDB>& info();

    store::ObjectId id = 0;
    std::optional<qint64> groupID; // server id
    std::optional<QString> name;
    std::optional<bool> isFold;        // folded in the quick-reply panel
    std::optional<bool> defaultInsert; // receives newly added phrases
    std::optional<QString> tmpId;      // guid of a group made on this device
};
