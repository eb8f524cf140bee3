/*
 * Describes a quick-reply phrase to the store. Its second list pairs ownerGroup with orderId, the
 * same link and order that ShortReplyGroupDB::shortReplies uses to fetch a group's phrases.
 */
#include "DBModel/ShortReplyDB.h"

#include "DBModel/ShortReplyGroupDB.h"

const store::EntityInfo<ShortReplyDB>& ShortReplyDB::info() {
    static const store::EntityInfo<ShortReplyDB> info(
        {
            store::field("text", &ShortReplyDB::text),
            store::field("phaseId", &ShortReplyDB::phaseId),
            store::field("orderId", &ShortReplyDB::orderId),
            store::field("ownerGroup", &ShortReplyDB::ownerGroup),
        },
        {
            {"ShortReplyDB_ownerGroup", {"ownerGroup", "orderId"}, false, ""},
        },
        false);
    return info;
}
