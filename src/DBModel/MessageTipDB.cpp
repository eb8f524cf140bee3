/*
 * Gives the store the field table of a tip record, with msgOwner, the link back to its message,
 * named again in the second list.
 */
#include "DBModel/MessageTipDB.h"

#include "DBModel/MessageDB.h"

const store::EntityInfo<MessageTipDB>& MessageTipDB::info() {
    // Function-local static, so construction waits for the first call.
    static const store::EntityInfo<MessageTipDB> info(
        {
            store::field("msgOwner", &MessageTipDB::msgOwner, true),
            store::field("tipContent", &MessageTipDB::tipContent),
            store::field("level", &MessageTipDB::level),
            store::field("tipDate", &MessageTipDB::tipDate),
        },
        {
            {"MessageTipDB_msgOwner", {"msgOwner"}, false, ""},
        },
        false);
    return info;
}
