/*
 * Describes a quick-reply group to the store and finds its phrases. The group's field table holds
 * no list of them; the relation lives in each phrase's ownerGroup.
 */
#include "DBModel/ShortReplyGroupDB.h"

#include "DBModel/ShortReplyDB.h"
#include "platform/store/Context.h"

const store::EntityInfo<ShortReplyGroupDB>& ShortReplyGroupDB::info() {
    static const store::EntityInfo<ShortReplyGroupDB> info(
        {
            store::field("groupID", &ShortReplyGroupDB::groupID),
            store::field("name", &ShortReplyGroupDB::name),
            store::field("isFold", &ShortReplyGroupDB::isFold),
            store::field("defaultInsert", &ShortReplyGroupDB::defaultInsert),
            store::field("tmpId", &ShortReplyGroupDB::tmpId),
        },
        {});
    return info;
}

// Asks the context for the phrases whose ownerGroup refers to this group's id, by ascending
// orderId.
std::vector<ShortReplyDB> ShortReplyGroupDB::shortReplies(const store::Context& context) const {
    return context.inverseMany(&ShortReplyDB::ownerGroup, id, {store::asc(&ShortReplyDB::orderId)});
}
