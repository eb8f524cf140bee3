#pragma once

#include "platform/store/Entity.h"

class ShortReplyDB;

namespace store {
class Context;
class WriteContext;
} // namespace store

// One quick-reply group.
class ShortReplyGroupDB {
public:
    static constexpr const char* entityName = "ShortReplyGroupDB";
    static const store::EntityInfo<ShortReplyGroupDB>& info();

    store::ObjectId id = 0;
    std::optional<qint64> groupID; // server id
    std::optional<QString> name;
    std::optional<bool> isFold;        // open in the quick-reply panel (despite the name): its phrases show
    std::optional<bool> defaultInsert; // receives newly added phrases
    std::optional<QString> tmpId;      // guid of a group made on this device

    // The group's phrases in their order (inverse of ShortReplyDB::ownerGroup).
    std::vector<ShortReplyDB> shortReplies(const store::Context& context) const;
};
