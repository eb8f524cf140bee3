#include "DBModel/ShortReplyGroupDB.h"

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
